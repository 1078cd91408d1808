/* Machine-dependent JNI types for Windows x86-64, used when the Java bridge
 * is cross-built with mingw-w64 against the host JDK's platform-neutral jni.h.
 * On Windows `long` is 32 bits wide, which is exactly what jint must be. */
#ifndef QX_JNI_WIN32_JNI_MD_H
#define QX_JNI_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
