#pragma once
#include "framework/Platform/Mutex.h"

#include <cstdint>
#include <vector>

class NetBusiness;

// An engine's registered connections and the cursor its poll tasks share.
class ConnectionList {
public:
    // Appends c unless it is listed already; true when it was appended.
    bool add(NetBusiness* c);
    // Erases the entry for c; true when there was one.
    bool remove(NetBusiness* c);
    NetBusiness* first();  // resets the cursor, then as next()
    NetBusiness* next();   // the next connection whose busy mutex was free, now held
    int size() const;
    bool contains(NetBusiness* c);

    QX::Mutex& mutex() { return m_mutex; }

private:
    NetBusiness* nextLocked();

    uint32_t m_cursor = 0;
    QX::Mutex m_mutex;
    std::vector<NetBusiness*> m_list;
};
