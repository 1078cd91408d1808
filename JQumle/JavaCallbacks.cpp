#include "JQumle/JavaCallbacks.h"

#include "JQumle/BridgeState.h"
#include "JQumle/JavaRecords.h"
#include "JQumle/JavaStrings.h"
#include "JQumle/JavaTarget.h"
#include "JQumle/JniSupport.h"

#include <vector>

namespace jqumle {

namespace {

// Room for the target, its class, the string maker and the prototype classes.
constexpr jint kCallbackFrame = 16;
// Room for one record: its object, its contract and the contract's texts.
constexpr jint kRecordFrame = 16;

// qumle's network thread was not made by the VM. Attached as a daemon it never
// keeps the VM from ending; it stays attached for the life of the process.
JNIEnv* attachCurrentThread()
{
    JavaVM* vm = g_jvm.load();
    if (!vm)
        return nullptr;
    void* env = nullptr;
    if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK)
        return nullptr;
    return static_cast<JNIEnv*>(env);
}

jclass prototypeClass(JNIEnv* env, const GlobalRefSlot& prototype)
{
    return classOf(env, prototype.localRef(env));
}

// The frame every callback runs in: the thread attached, a local frame that
// takes back every local reference, and the current target object. The body
// runs only when all three could be had.
template <typename Body>
void onCallbackThread(Body&& body)
{
    JNIEnv* env = attachCurrentThread();
    if (!env)
        return;
    const LocalFrame frame(env, kCallbackFrame);
    if (!frame.pushed())
        return;
    const JavaTarget target(env);
    if (target)
        body(env, target);
}

void callNoArgs(const char* name)
{
    onCallbackThread([name](JNIEnv*, const JavaTarget& target) {
        if (const jmethodID method = target.method(name, "()V"))
            target.call(method);
    });
}

// One Java call per record, each record in its own local frame.
template <typename Record, typename Builder>
void deliverRecords(JNIEnv* env, const JavaTarget& target, jmethodID update, const GlobalRefSlot& prototype,
                    const char* missingClass, int32_t tickerId, const std::vector<Record>& records, int32_t sendFlag)
{
    const Utf8StringMaker strings(env);
    const Builder builder(env, prototypeClass(env, prototype));
    const JavaContractBuilder contracts(env, prototypeClass(env, g_contractPrototype), strings);
    for (const Record& record : records) {
        const LocalFrame frame(env, kRecordFrame);
        if (!frame.pushed())
            continue;
        if (!builder.hasClass()) {
            target.reportError(0, 0, missingClass);
            continue;
        }
        const jobject object = builder.allocate();
        if (!object)
            continue;
        if (!contracts.hasClass()) {
            target.reportError(0, 0, "cannot find class Contract");
            continue;
        }
        const jobject contract = contracts.make(record.contract);
        if (!contract)
            continue;
        builder.fill(object, record, contract);
        target.call(update, static_cast<jlong>(tickerId), object, static_cast<jint>(sendFlag));
    }
}

void jniError(void*, int32_t tickId, int32_t code, const char* message)
{
    onCallbackThread([&](JNIEnv*, const JavaTarget& target) { target.reportError(tickId, code, message); });
}

void jniConnected(void*)
{
    callNoArgs("connected");
}

void jniDisconnected(void*)
{
    callNoArgs("disconnected");
}

void jniHistoricalData(void*, int32_t tickerId, const std::vector<BarData>* bars, int32_t sendFlag)
{
    onCallbackThread([&](JNIEnv* env, const JavaTarget& target) {
        const jmethodID update = target.method("UpdateHistoricalBarData", "(JLutil/BarData;I)V");
        if (!update) {
            target.reportError(0, 0, "cannot find method UpdateHistoricalBarData");
            return;
        }
        if (bars && !bars->empty())
            deliverRecords<BarData, JavaBarBuilder>(env, target, update, g_barPrototype, "cannot find class BarData",
                                                    tickerId, *bars, sendFlag);
    });
}

void jniHistoricalTickData(void*, int32_t tickerId, const std::vector<TickData>* ticks, int32_t sendFlag)
{
    onCallbackThread([&](JNIEnv* env, const JavaTarget& target) {
        // Unlike bars, a missing tick method drops the ticks without a report.
        const jmethodID update = target.method("UpdateHistoricalTick", "(JLutil/TickData;I)V");
        if (update && ticks && !ticks->empty())
            deliverRecords<TickData, JavaTickBuilder>(env, target, update, g_tickPrototype,
                                                      "cannot find class TickData", tickerId, *ticks, sendFlag);
    });
}

const QUMLECallbacks kJavaCallbacks = {jniError, jniConnected, jniDisconnected, jniHistoricalData,
                                       jniHistoricalTickData};

} // namespace

const QUMLECallbacks& javaCallbacks()
{
    return kJavaCallbacks;
}

} // namespace jqumle
