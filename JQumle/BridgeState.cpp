/*
 * Defines the bridge's shared state, all of it empty at start, and stores the VM pointer only when
 * GetJavaVM succeeds, so a failed lookup keeps the earlier one.
 */
#include "JQumle/BridgeState.h"

#include "JQumle/JniSupport.h"

namespace jqumle {

std::atomic<JavaVM*> g_jvm{nullptr};
std::atomic<void*> g_handle{nullptr};
GlobalRefSlot g_jqumle;
GlobalRefSlot g_barPrototype;
GlobalRefSlot g_contractPrototype;
GlobalRefSlot g_tickPrototype;

void rememberVm(JNIEnv* env)
{
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) == JNI_OK && vm)
        g_jvm.store(vm);
    else
        clearException(env);
}

} // namespace jqumle
