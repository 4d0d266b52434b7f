# vorn_add_gtest(target [PROPERTIES ...]): registers a GoogleTest binary
# with CTest, each test case a CTest test of its own, so that ctest -j runs
# them side by side; the properties apply to each, and each carries the
# binary's name as a label (ctest -L dzip_test). When cross-compiling
# (Windows under Wine) the cases are listed through the emulator when ctest
# starts rather than after the build, so the listing runs in the Wine prefix
# and environment the tests run in, once the DLLs the programs need lie
# beside them.
function(vorn_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(properties LABELS ${target} ${arg_PROPERTIES})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # A Windows program writes its listing with CR LF; the CR is dropped
    # before CMake reads the names (tests/support/wine_gtest.sh).
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
                          "${PROJECT_SOURCE_DIR}/tests/support/wine_gtest.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} PROPERTIES ${properties})
  endif()
endfunction()
