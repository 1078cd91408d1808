/*
 * Swaps and copies one global reference under a mutex, while creating the new global and deleting
 * the old one stay outside it.
 */
#include "JQumle/GlobalRefSlot.h"

#include "JQumle/JniSupport.h"

namespace jqumle {

void GlobalRefSlot::replace(JNIEnv* env, jobject obj)
{
    jobject fresh = nullptr;
    if (obj) {
        fresh = env->NewGlobalRef(obj);
        if (!fresh) {
            clearException(env);
            return;
        }
    }
    jobject old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_ref;
        m_ref = fresh;
    }
    if (old)
        env->DeleteGlobalRef(old);
}

jobject GlobalRefSlot::localRef(JNIEnv* env) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ref)
        return nullptr;
    // Made while the lock is held: once it is released, replace() may delete the global being
    // copied.
    jobject local = env->NewLocalRef(m_ref);
    if (!local)
        clearException(env);
    return local;
}

} // namespace jqumle
