#pragma once
// The util.JQumle object as one callback sees it. It holds its own local
// reference to the object in g_jqumle, taken once, so a native method that
// replaces g_jqumle meanwhile can neither pull the object away nor make the
// callback call a method id of one class on an object of another.
#include <jni.h>

namespace jqumle {

class JavaTarget {
public:
    explicit JavaTarget(JNIEnv* env);
    JavaTarget(const JavaTarget&) = delete;
    JavaTarget& operator=(const JavaTarget&) = delete;

    explicit operator bool() const { return m_class != nullptr; }

    // Looked up on the object's own class; null when it has no such method.
    jmethodID method(const char* name, const char* signature) const;

    // Calls a void method; an exception the method throws is cleared, so the
    // next event or record is delivered as usual.
    void call(jmethodID method, ...) const;

    // Calls error(long, long, String) with a text in the ANSI code page; when
    // the object has no such method the report is dropped.
    void reportError(jlong tickId, jlong code, const char* text) const;

private:
    JNIEnv* m_env;
    jobject m_object;
    jclass m_class;
};

} // namespace jqumle
