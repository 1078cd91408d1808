#include "Ref.h"

#include <cassert>

namespace QX {

int Ref::addRef()
{
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int Ref::release()
{
    // Acquire and release: whatever an owner did to the object happens
    // before the deletion by whoever gives back the last reference.
    const int ref = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    assert(ref >= 0);
    if (ref == 0)
        delete this;
    return ref;
}

} // namespace QX
