/*
 * Converts text in both directions. UTF-8 goes through Java's own String methods as byte arrays,
 * because JNI's string functions use a modified UTF-8; ANSI text goes through UTF-16 units
 * instead. A failed step clears its exception and ends in an empty or null result.
 */
#include "JQumle/JavaStrings.h"

#include "JQumle/JniSupport.h"
#include "framework/Platform/CodePage.h"

#include <cstring>

namespace jqumle {

namespace {

const char kUtf8[] = "utf-8";

jclass findStringClass(JNIEnv* env)
{
    jclass cls = env->FindClass("java/lang/String");
    if (!cls)
        clearException(env);
    return cls;
}

jstring newUtf8Charset(JNIEnv* env)
{
    jstring name = env->NewStringUTF(kUtf8);
    if (!name)
        clearException(env);
    return name;
}

} // namespace

std::string jstringToUtf8(JNIEnv* env, jstring text)
{
    if (!text)
        return {};
    // Collects the class, the charset name and the byte array on each return path; the result is a
    // C++ string and needs none of them.
    LocalFrame frame(env, 8);
    if (!frame.pushed())
        return {};
    const jmethodID getBytes = methodId(env, findStringClass(env), "getBytes", "(Ljava/lang/String;)[B");
    const jstring charset = newUtf8Charset(env);
    if (!getBytes || !charset)
        return {};
    const auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, charset));
    if (clearException(env) || !bytes)
        return {};
    const jsize length = env->GetArrayLength(bytes);
    if (length <= 0)
        return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(&out[0]));
    if (clearException(env))
        return {};
    return out;
}

// Null and empty texts both give an empty Java string, which leaves null to mean failure.
jstring ansiToJstring(JNIEnv* env, const char* text)
{
    jstring out = nullptr;
    if (!text || !*text) {
        out = env->NewStringUTF("");
    } else {
        const std::u16string units = QX::os::ansiToUtf16(text, -1);
        // An empty result of a non-empty text means the conversion failed.
        if (!units.empty())
            out = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    }
    if (!out)
        clearException(env);
    return out;
}

Utf8StringMaker::Utf8StringMaker(JNIEnv* env)
    : m_env(env),
      m_stringClass(findStringClass(env)),
      m_constructor(methodId(env, m_stringClass, "<init>", "([BLjava/lang/String;)V")),
      m_charset(newUtf8Charset(env))
{
}

jstring Utf8StringMaker::make(const char* field, std::size_t size) const
{
    // The class needs no test of its own: without it the constructor id is null too.
    if (!m_constructor || !m_charset)
        return nullptr;
    // A 16-byte field holding abc and a NUL gives length 3; with no NUL in it the length is 16.
    const void* nul = std::memchr(field, '\0', size);
    const auto length =
        static_cast<jsize>(nul ? static_cast<const char*>(nul) - field : static_cast<std::ptrdiff_t>(size));
    jbyteArray bytes = m_env->NewByteArray(length);
    if (!bytes) {
        clearException(m_env);
        return nullptr;
    }
    m_env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(field));
    auto text = static_cast<jstring>(m_env->NewObject(m_stringClass, m_constructor, bytes, m_charset));
    // Released at once, since one contract makes five strings in the same frame. JNI allows this
    // call while an exception is pending, so it may come before the check.
    m_env->DeleteLocalRef(bytes);
    if (clearException(m_env))
        return nullptr;
    return text;
}

} // namespace jqumle
