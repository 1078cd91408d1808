#pragma once
// Conversions between Java strings and the libraries' byte strings.
#include <jni.h>

#include <cstddef>
#include <string>

namespace jqumle {

// The string's UTF-8 bytes, obtained through String.getBytes("utf-8"). A null
// string, an empty one and a failed conversion all give the empty text.
std::string jstringToUtf8(JNIEnv* env, jstring text);

// A text in the system's ANSI code page (GBK for this system's texts) as a
// Java string; null when the text cannot be converted.
jstring ansiToJstring(JNIEnv* env, const char* text);

// Makes Java strings out of the UTF-8 texts of fixed character fields, with
// the String(byte[], String) constructor. The class, the constructor and the
// charset name are looked up once and then serve every record of a message;
// they are local references of the caller's frame.
class Utf8StringMaker {
public:
    explicit Utf8StringMaker(JNIEnv* env);
    Utf8StringMaker(const Utf8StringMaker&) = delete;
    Utf8StringMaker& operator=(const Utf8StringMaker&) = delete;

    // The bytes of field up to its first NUL, reading no further than size
    // bytes; null when the string cannot be made.
    jstring make(const char* field, std::size_t size) const;

private:
    JNIEnv* m_env;
    jclass m_stringClass;
    jmethodID m_constructor;
    jstring m_charset;
};

} // namespace jqumle
