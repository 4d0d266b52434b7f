# vorn_add_gtest(target [PROPERTIES ...]): registers a GoogleTest binary
# with CTest. Natively each test case becomes a CTest test; when
# cross-compiling (Windows under Wine) the binary is one test, run through
# the emulator, and the properties apply to it.
function(vorn_add_gtest target)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    add_test(NAME ${target} COMMAND ${target})
    if(ARGN)
      set_tests_properties(${target} ${ARGN})
    endif()
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
