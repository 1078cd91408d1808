#pragma once
// A "connected" flag bound to the connection it was set for. The end of a
// connection clears it only if it still belongs to that connection, so the
// late report of an old connection never clears the flag of a newer one.
#include <atomic>
#include <cstdint>

class ConnectionFlag {
public:
    void set(uint64_t epoch) { m_epoch = epoch + 1; }
    void clear() { m_epoch = 0; }
    void clearIfFor(uint64_t epoch)
    {
        uint64_t expected = epoch + 1;
        m_epoch.compare_exchange_strong(expected, 0);
    }
    bool isSet() const { return m_epoch.load() != 0; }

private:
    std::atomic<uint64_t> m_epoch{0}; // the connection's epoch plus one; 0: not set
};
