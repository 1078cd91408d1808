#include "Ref.h"

#include <cassert>

namespace QX {

int Ref::addRef()
{
    MutexLock lock(m_refMutex);
    return ++m_refCount;
}

int Ref::release()
{
    int ref;
    {
        MutexLock lock(m_refMutex);
        ref = --m_refCount;
        assert(ref >= 0);
    }
    // The lock is gone before the object and its mutex are destroyed.
    if (ref == 0)
        delete this;
    return ref;
}

} // namespace QX
