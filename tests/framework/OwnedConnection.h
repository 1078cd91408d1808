#pragma once
// The test's own reference to a reference-counted connection it made: the
// connection is closed, then the reference given back, when the test is done.
#include <utility>

namespace qxtest {

template <class Connection>
class OwnedConnection {
public:
    template <class... Args>
    explicit OwnedConnection(Args&&... args) : m_connection(new Connection(std::forward<Args>(args)...))
    {
        m_connection->addRef();
    }
    ~OwnedConnection()
    {
        m_connection->socket()->close();
        m_connection->release();
    }
    OwnedConnection(const OwnedConnection&) = delete;
    OwnedConnection& operator=(const OwnedConnection&) = delete;
    Connection* operator->() const { return m_connection; }
    Connection* get() const { return m_connection; }

private:
    Connection* const m_connection;
};

} // namespace qxtest
