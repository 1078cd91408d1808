#pragma once
#include "framework/Platform/Mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ConnectionList;
class NetBusiness;

// A connection a poll pass has taken: it holds the connection's busy mutex and
// the pass's own reference, and gives both back when it goes, the lock first
// (letting the reference go may destroy the connection). Empty when the walk
// found nothing.
class TakenConnection {
public:
    TakenConnection() = default;
    TakenConnection(TakenConnection&& other) noexcept;
    TakenConnection& operator=(TakenConnection&& other) noexcept;
    TakenConnection(const TakenConnection&) = delete;
    TakenConnection& operator=(const TakenConnection&) = delete;
    ~TakenConnection() { reset(); }

    NetBusiness* get() const { return m_c; }
    NetBusiness* operator->() const { return m_c; }
    explicit operator bool() const { return m_c != nullptr; }

    // Lets the busy mutex go ahead of the reference, for what must run with
    // the connection no longer taken (its onDisconnected).
    void unlock();
    // Gives back whatever is still held.
    void reset();

private:
    friend class ConnectionList;
    explicit TakenConnection(NetBusiness* lockedAndReferenced) : m_c(lockedAndReferenced), m_locked(true) {}

    NetBusiness* m_c = nullptr;
    bool m_locked = false;
};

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
    TakenConnection first(); // resets the cursor, then as next()
    // The next connection whose busy mutex could be taken without waiting,
    // taken for the caller with one reference of its own (taken while the
    // registration's kept it alive); empty at the end of the list.
    TakenConnection next();
    // As next(), and from the start when it finds nothing: a pass's first
    // connection, under one lock.
    TakenConnection nextOrFirst();
    int size() const { return m_size.load(); } // without the lock

    // Guards the entries and the cursor. Taken after a busy mutex, never
    // before one is waited for.
    QX::Mutex& mutex() { return m_mutex; }

private:
    TakenConnection nextLocked();

    uint32_t m_cursor = 0;
    QX::Mutex m_mutex;
    std::vector<NetBusiness*> m_list;
    std::atomic<int> m_size{0};
};
