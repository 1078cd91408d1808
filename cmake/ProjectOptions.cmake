# Warning, sanitizer and link settings shared by every target of the project.
set(QX_WINDOWS ${WIN32})

if(QX_SANITIZE)
  add_compile_options(-fsanitize=${QX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QX_SANITIZE})
endif()

if(QX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QX_FUZZ needs clang (libFuzzer); configure with CC=clang CXX=clang++")
  endif()
  # Libraries carry the coverage instrumentation; only the fuzzer executables
  # link libFuzzer's main (-fsanitize=fuzzer, added by qx_add_fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
  # Self-contained binaries: libgcc, libstdc++ and winpthread are linked in, so
  # wine (and a customer's machine) needs no runtime DLLs beside ours. The
  # options come before the objects on the link line, hence --whole-archive for
  # winpthread. --exclude-libs keeps a DLL that has no .def file from
  # re-exporting the runtime it swallowed (which would clash in its callers).
  add_link_options(-static-libgcc -static-libstdc++
    -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic
    -Wl,--exclude-libs,ALL)
  # Windows looks for DLLs beside the executable: put every executable and DLL
  # of the build in one directory so tests run under wine without a PATH.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endif()

# qx_project_target(<target>): the project's own warnings on a target.
function(qx_project_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
