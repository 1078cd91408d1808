#pragma once
// The bridge's process-wide state: one qumle handle and one Java target
// object at a time. Java threads write it in the native methods; qumle's
// network thread reads it in the callbacks.
#include "JQumle/GlobalRefSlot.h"

#include <jni.h>

#include <atomic>

namespace jqumle {

extern std::atomic<JavaVM*> g_jvm;
extern std::atomic<void*> g_handle;

// The util.JQumle object whose methods the callbacks call: the one that made
// the latest QumleInit, QumleConnect or request call.
extern GlobalRefSlot g_jqumle;

// Only the classes of the QumleInit arguments are used: they are the classes
// of the objects the callbacks create.
extern GlobalRefSlot g_barPrototype;
extern GlobalRefSlot g_contractPrototype;
extern GlobalRefSlot g_tickPrototype;

// Remembers the VM of a native method's environment for the callbacks.
void rememberVm(JNIEnv* env);

} // namespace jqumle
