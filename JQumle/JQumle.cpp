#include "JQumle/JQumle.h"

#include "JQumle/BridgeState.h"
#include "JQumle/JavaCallbacks.h"
#include "JQumle/JavaStrings.h"
#include "JQumle/RequestContract.h"
#include "framework/Platform/Process.h"
#include "qumle/qumle.h"

#include <cstdlib>
#include <string>

using namespace jqumle;

namespace {

// A class loader that is collected unloads its native library; this one
// stays, since the library's threads (and qumle's, which it keeps loaded)
// may still run its code.
[[maybe_unused]] const bool g_pinned = (QX::os::pinLibrary(), true);

// Every native method but QumleDestory makes its caller the callbacks'
// target, so events reach the object that called last.
void takeCall(JNIEnv* env, jobject self)
{
    rememberVm(env);
    g_jqumle.replace(env, self);
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_util_JQumle_QumleInit(JNIEnv* env, jobject self, jobject barPrototype,
                                                  jobject contractPrototype, jobject tickPrototype)
{
    takeCall(env, self);
    g_barPrototype.replace(env, barPrototype);
    g_contractPrototype.replace(env, contractPrototype);
    g_tickPrototype.replace(env, tickPrototype);

    // A second QumleInit makes a new handle; the first one stays as it is.
    void* handle = QUMLECreate();
    QUMLEBindUserData(handle, nullptr);
    QUMLESetCallback(handle, &javaCallbacks());
    g_handle.store(handle);
}

JNIEXPORT jint JNICALL Java_util_JQumle_QumleConnect(JNIEnv* env, jobject self, jstring host, jint port)
{
    takeCall(env, self);
    void* handle = g_handle.load();
    if (!handle)
        return 0;
    const std::string name = jstringToUtf8(env, host);
    return QUMLEConnect(handle, name.empty() ? nullptr : name.c_str(), port);
}

JNIEXPORT jint JNICALL Java_util_JQumle_QumleDisconnect(JNIEnv* env, jobject)
{
    rememberVm(env);
    void* handle = g_handle.load();
    return handle ? QUMLEDisconnect(handle) : -1;
}

JNIEXPORT void JNICALL Java_util_JQumle_QumleDestory(JNIEnv*, jobject)
{
    // The handle is deliberately left alive: the process ends here, and the
    // libraries' unload steps take their state down.
    std::exit(1);
}

JNIEXPORT jint JNICALL Java_util_JQumle_QumleReqHistoricalData(JNIEnv* env, jobject self, jint tickerId,
                                                               jobject contract, jint param1, jint param2, jint param3,
                                                               jint param4, jint param5)
{
    takeCall(env, self);
    Contract c;
    if (const jint refusal = readRequestContract(env, contract, c))
        return refusal;
    void* handle = g_handle.load();
    if (!handle)
        return 0;
    return QUMLEReqHistoricalData(handle, tickerId, &c, param1, param2, param3, param4, param5);
}

JNIEXPORT jint JNICALL Java_util_JQumle_QumleReqHistoricalTickData(JNIEnv* env, jobject self, jint tickerId,
                                                                   jobject contract, jint param1, jint param2,
                                                                   jint param3)
{
    takeCall(env, self);
    Contract c;
    if (const jint refusal = readRequestContract(env, contract, c))
        return refusal;
    void* handle = g_handle.load();
    if (!handle)
        return 0;
    return QUMLEReqHistoricalTickData(handle, tickerId, &c, param1, param2, param3);
}

} // extern "C"
