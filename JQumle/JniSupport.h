#pragma once
// Small JNI helpers shared by the native methods and the callbacks. Every
// lookup that can fail clears the exception it leaves pending, so a missing
// class member turns into a null id that callers test, never into a pending
// exception that poisons the next JNI call.
#include <jni.h>

namespace jqumle {

// A local reference frame for one scope. The network thread that runs the
// callbacks never returns to Java, so local references made there would live
// forever unless a frame collects them.
class LocalFrame {
public:
    LocalFrame(JNIEnv* env, jint capacity);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

    // False when the VM could not reserve the frame (out of memory); the
    // scope must then make no local references.
    bool pushed() const { return m_pushed; }

private:
    JNIEnv* m_env;
    bool m_pushed;
};

// Clears a pending exception; true when there was one.
bool clearException(JNIEnv* env);

jclass classOf(JNIEnv* env, jobject obj);
jmethodID methodId(JNIEnv* env, jclass cls, const char* name, const char* signature);
jfieldID fieldId(JNIEnv* env, jclass cls, const char* name, const char* signature);

// Field stores that skip a field the class does not have.
void setLongField(JNIEnv* env, jobject obj, jfieldID id, jlong value);
void setIntField(JNIEnv* env, jobject obj, jfieldID id, jint value);
void setDoubleField(JNIEnv* env, jobject obj, jfieldID id, jdouble value);
void setObjectField(JNIEnv* env, jobject obj, jfieldID id, jobject value);

} // namespace jqumle
