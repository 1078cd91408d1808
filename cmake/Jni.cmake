# JNI headers for the Java bridge.
#
# Natively, FindJNI locates the JDK through JAVA_HOME; when that is unset we
# derive it from the real path of javac (Debian's /usr/bin/javac is a chain of
# links into the JDK).
#
# Cross-compiling for Windows there is no Windows JDK. jni.h itself is
# platform-neutral, so the host JDK's copy is used together with our own
# win32 jni_md.h (cmake/jni-win32). The bridge needs no JVM or AWT import
# library (the VM that loads it provides the JNI functions through JNIEnv), so
# the library results are pointed at an empty archive: a find_package(JNI
# REQUIRED) in the bridge then succeeds and linking ${JNI_LIBRARIES} is a no-op.

if(NOT DEFINED ENV{JAVA_HOME} AND NOT JAVA_HOME)
  find_program(QX_JAVAC javac)
  if(QX_JAVAC)
    file(REAL_PATH ${QX_JAVAC} _qx_javac_real)
    get_filename_component(_qx_jdk_bin ${_qx_javac_real} DIRECTORY)
    get_filename_component(_qx_jdk ${_qx_jdk_bin} DIRECTORY)
    set(ENV{JAVA_HOME} ${_qx_jdk})
  endif()
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(_qx_jdk_include "")
  if(DEFINED ENV{JAVA_HOME} AND EXISTS "$ENV{JAVA_HOME}/include/jni.h")
    set(_qx_jdk_include "$ENV{JAVA_HOME}/include")
  elseif(JAVA_HOME AND EXISTS "${JAVA_HOME}/include/jni.h")
    set(_qx_jdk_include "${JAVA_HOME}/include")
  endif()
  if(_qx_jdk_include)
    set(_qx_jni_stub ${PROJECT_BINARY_DIR}/jni-win32/libjni_none.a)
    if(NOT EXISTS ${_qx_jni_stub})
      file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/jni-win32)
      execute_process(COMMAND ${CMAKE_AR} rc ${_qx_jni_stub} RESULT_VARIABLE _qx_ar_rc)
      if(_qx_ar_rc)
        message(FATAL_ERROR "could not create ${_qx_jni_stub}")
      endif()
    endif()
    set(JAVA_INCLUDE_PATH ${_qx_jdk_include} CACHE PATH "jni.h (host JDK)")
    set(JAVA_INCLUDE_PATH2 ${PROJECT_SOURCE_DIR}/cmake/jni-win32 CACHE PATH "win32 jni_md.h")
    set(JAVA_AWT_INCLUDE_PATH ${_qx_jdk_include} CACHE PATH "jawt.h (host JDK)")
    set(JAVA_AWT_LIBRARY ${_qx_jni_stub} CACHE FILEPATH "no import library needed")
    set(JAVA_JVM_LIBRARY ${_qx_jni_stub} CACHE FILEPATH "no import library needed")
  else()
    message(WARNING "No host JDK found (set JAVA_HOME): the Java bridge cannot be cross-built")
  endif()
endif()
