# vorn_add_gtest(target): registers a GoogleTest binary with CTest. Natively
# each test case becomes a CTest test; when cross-compiling (Windows under
# Wine) the binary is one test, run through the emulator.
function(vorn_add_gtest target)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
