#include "ConnectionList.h"

#include "NetBusiness.h"

#include <algorithm>

bool ConnectionList::add(NetBusiness* c)
{
    QX::MutexLock lock(m_mutex);
    if (std::find(m_list.begin(), m_list.end(), c) != m_list.end())
        return false;
    m_list.push_back(c);
    m_size.store(static_cast<int>(m_list.size()));
    return true;
}

bool ConnectionList::remove(NetBusiness* c)
{
    QX::MutexLock lock(m_mutex);
    const auto it = std::find(m_list.begin(), m_list.end(), c);
    if (it == m_list.end())
        return false;
    m_list.erase(it);
    m_size.store(static_cast<int>(m_list.size()));
    return true;
}

bool ConnectionList::contains(NetBusiness* c)
{
    QX::MutexLock lock(m_mutex);
    return std::find(m_list.begin(), m_list.end(), c) != m_list.end();
}

std::vector<NetBusiness*> ConnectionList::takeAll()
{
    QX::MutexLock lock(m_mutex);
    std::vector<NetBusiness*> all;
    all.swap(m_list);
    m_cursor = 0;
    m_size.store(0);
    return all;
}

TakenConnection ConnectionList::first()
{
    QX::MutexLock lock(m_mutex);
    m_cursor = 0;
    return nextLocked();
}

TakenConnection ConnectionList::next()
{
    QX::MutexLock lock(m_mutex);
    return nextLocked();
}

TakenConnection ConnectionList::nextOrFirst()
{
    QX::MutexLock lock(m_mutex);
    TakenConnection c = nextLocked();
    if (!c) {
        m_cursor = 0;
        c = nextLocked();
    }
    return c;
}

TakenConnection ConnectionList::nextLocked()
{
    // Trying without waiting is what makes holding the list mutex here safe
    // against a thread that holds a busy mutex and waits for the list.
    while (m_cursor < m_list.size()) {
        NetBusiness* c = m_list[m_cursor++];
        if (c->busyMutex()->tryLock(0)) {
            // The pass's own: the connection outlives anything its callbacks
            // do to the registration, until the pass lets it go.
            c->addRef();
            return TakenConnection(c);
        }
    }
    return TakenConnection();
}

TakenConnection::TakenConnection(TakenConnection&& other) noexcept : m_c(other.m_c), m_locked(other.m_locked)
{
    other.m_c = nullptr;
    other.m_locked = false;
}

TakenConnection& TakenConnection::operator=(TakenConnection&& other) noexcept
{
    if (this != &other) {
        reset();
        m_c = other.m_c;
        m_locked = other.m_locked;
        other.m_c = nullptr;
        other.m_locked = false;
    }
    return *this;
}

void TakenConnection::unlock()
{
    if (m_locked) {
        m_locked = false;
        m_c->busyMutex()->unlock();
    }
}

void TakenConnection::reset()
{
    unlock();
    if (NetBusiness* c = m_c) {
        m_c = nullptr;
        c->release(); // may be the last reference
    }
}
