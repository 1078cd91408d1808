# Warning and sanitizer settings shared by every target of the project.
set(QX_WINDOWS ${WIN32})

if(QX_SANITIZE)
  add_compile_options(-fsanitize=${QX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QX_SANITIZE})
endif()

if(WIN32)
  # One self-contained binary per deliverable and test: no runtime DLLs to ship
  # next to the executables under wine.
  add_link_options(-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic)
endif()

# qx_project_target(<target>): the project's own warnings on a target.
function(qx_project_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
