#pragma once
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

class NetBusiness;

// An engine's registered connections and the cursor its poll tasks share.
// Holds plain pointers; the reference that keeps a listed connection alive is
// the one its registration took.
class ConnectionList {
public:
    // Appends c unless it is listed already; true when it was appended.
    bool add(NetBusiness* c);
    // Erases the entry for c; true when there was one. The cursor is not
    // moved, so the entry behind an erased one may be skipped once.
    bool remove(NetBusiness* c);
    bool contains(NetBusiness* c);
    // Empties the list and hands back what it held.
    std::vector<NetBusiness*> takeAll();
    NetBusiness* first();  // resets the cursor, then as next()
    // The next connection whose busy mutex could be taken without waiting,
    // now held by the caller, who also holds one reference on it (taken while
    // the registration's kept it alive); null at the end of the list.
    NetBusiness* next();
    int size() const { return m_size.load(); }  // without the lock

    // Guards the entries and the cursor. Taken after a busy mutex, never
    // before one is waited for.
    QX::Mutex& mutex() { return m_mutex; }

private:
    NetBusiness* nextLocked();

    uint32_t m_cursor = 0;
    QX::Mutex m_mutex;
    std::vector<NetBusiness*> m_list;
    std::atomic<int> m_size{0};
};
