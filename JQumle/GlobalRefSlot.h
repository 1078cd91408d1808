#pragma once
// One process-wide global reference that Java threads replace while the
// network thread reads it.
//
// A reader never uses the stored global itself: under the mutex it takes a
// local reference of its own. The writer deletes the global it unhooked only
// after leaving the mutex, when no reader can still be copying it, so
// replacing never waits for a reader that may be busy inside a Java call, and
// nothing waits at unload: the slot's destructor deletes nothing (there is no
// JNI environment to delete with then, and the VM drops its globals anyway).
#include <jni.h>

#include <mutex>

namespace jqumle {

class GlobalRefSlot {
public:
    GlobalRefSlot() = default;
    GlobalRefSlot(const GlobalRefSlot&) = delete;
    GlobalRefSlot& operator=(const GlobalRefSlot&) = delete;

    // Stores a new global reference to obj (null empties the slot). When the
    // VM cannot make the global reference the slot keeps what it held.
    void replace(JNIEnv* env, jobject obj);

    // A new local reference to the stored object, or null when empty.
    jobject localRef(JNIEnv* env) const;

private:
    mutable std::mutex m_mutex;
    jobject m_ref = nullptr;
};

} // namespace jqumle
