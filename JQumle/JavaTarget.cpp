/*
 * Looks up and calls methods on one local reference to the current Java target, clearing the
 * exception a call leaves behind.
 */
#include "JQumle/JavaTarget.h"

#include "JQumle/BridgeState.h"
#include "JQumle/JavaStrings.h"
#include "JQumle/JniSupport.h"

#include <cstdarg>

namespace jqumle {

JavaTarget::JavaTarget(JNIEnv* env) : m_env(env), m_object(g_jqumle.localRef(env)), m_class(classOf(env, m_object))
{
}

jmethodID JavaTarget::method(const char* name, const char* signature) const
{
    return methodId(m_env, m_class, name, signature);
}

// Variadic arguments are not converted to the Java signature, so a J parameter needs a real jlong,
// as reportError passes.
void JavaTarget::call(jmethodID method, ...) const
{
    va_list args;
    va_start(args, method);
    m_env->CallVoidMethodV(m_object, method, args);
    va_end(args);
    clearException(m_env);
}

void JavaTarget::reportError(jlong tickId, jlong code, const char* text) const
{
    const jmethodID error = method("error", "(JJLjava/lang/String;)V");
    if (!error)
        return;
    // Keeps repeated reports within one callback from piling up strings.
    const LocalFrame frame(m_env, 4);
    if (!frame.pushed())
        return;
    call(error, tickId, code, ansiToJstring(m_env, text));
}

} // namespace jqumle
