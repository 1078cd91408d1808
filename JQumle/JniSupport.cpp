/*
 * Wraps JNI calls so that a failure or a null input reaches the caller as null or false, with no
 * exception left pending.
 */
#include "JQumle/JniSupport.h"

namespace jqumle {

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : m_env(env), m_pushed(env->PushLocalFrame(capacity) == JNI_OK)
{
    if (!m_pushed)
        clearException(env);
}

LocalFrame::~LocalFrame()
{
    // Passing null hands no reference to the outer frame, so nothing made inside may be used
    // afterwards. Popping a frame that was not pushed would release the caller's references
    // instead.
    if (m_pushed)
        m_env->PopLocalFrame(nullptr);
}

bool clearException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

jclass classOf(JNIEnv* env, jobject obj)
{
    if (!obj)
        return nullptr;
    jclass cls = env->GetObjectClass(obj);
    if (!cls)
        clearException(env);
    return cls;
}

jmethodID methodId(JNIEnv* env, jclass cls, const char* name, const char* signature)
{
    // GetMethodID must not be given a null class, so a failed class lookup simply carries on as a
    // null id.
    if (!cls)
        return nullptr;
    jmethodID id = env->GetMethodID(cls, name, signature);
    if (!id)
        clearException(env);
    return id;
}

jfieldID fieldId(JNIEnv* env, jclass cls, const char* name, const char* signature)
{
    if (!cls)
        return nullptr;
    jfieldID id = env->GetFieldID(cls, name, signature);
    if (!id)
        clearException(env);
    return id;
}

void setLongField(JNIEnv* env, jobject obj, jfieldID id, jlong value)
{
    if (id)
        env->SetLongField(obj, id, value);
}

void setIntField(JNIEnv* env, jobject obj, jfieldID id, jint value)
{
    if (id)
        env->SetIntField(obj, id, value);
}

void setDoubleField(JNIEnv* env, jobject obj, jfieldID id, jdouble value)
{
    if (id)
        env->SetDoubleField(obj, id, value);
}

// Only a null id skips the store; a null value is written as null.
void setObjectField(JNIEnv* env, jobject obj, jfieldID id, jobject value)
{
    if (id)
        env->SetObjectField(obj, id, value);
}

} // namespace jqumle
