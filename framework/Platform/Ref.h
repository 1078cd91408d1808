#pragma once
// Intrusive reference count. An object starts with count 0; every owner takes
// one reference with addRef() and gives it back with release(); the release
// that reaches 0 deletes the object through its virtual destructor.
#include "Mutex.h"

#include <atomic>

namespace QX {

class Ref {
public:
    Ref() = default;
    virtual ~Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    int addRef();
    int release(); // after a return of 0 the object no longer exists
    int refCount() const { return m_refCount.load(); }

private:
    // One atomic operation a reference: the poll loop takes and gives back
    // one for every connection of every pass.
    std::atomic<int> m_refCount{0};
};

} // namespace QX
