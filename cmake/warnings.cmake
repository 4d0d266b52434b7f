# vorn_set_warnings(target): the project's warnings, private to its own
# targets so that users who build it are never forced into -Werror. The same
# flags serve its C targets (the C and C++ compilers are one family).
function(vorn_set_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(VORN_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
