# vorn_add_test(NAME SOURCES source... [LIBS library...] [PROPERTIES ...]):
# a GoogleTest program NAME built from the sources with the project's
# warnings, linked with the libraries and GoogleTest's main(), and registered
# with CTest, each test case a CTest test of its own, so that ctest -j runs
# them side by side. PROPERTIES (test properties, as set_tests_properties()
# takes them) apply to every test registered, and each carries the
# program's name as a label (ctest -L dzip_test). When cross-compiling
# (Windows under Wine) the cases are listed through the emulator when ctest
# starts rather than after the build, so the listing runs in the Wine prefix
# and environment the tests run in, once the DLLs the programs need lie
# beside them.
function(vorn_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "vorn_add_test(${name}): SOURCES, LIBS and PROPERTIES only, with sources")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  vorn_set_warnings(${name})
  set(properties LABELS ${name} ${arg_PROPERTIES})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # A Windows program writes its listing with CR LF; the CR is dropped
    # before CMake reads the names (tests/support/wine_gtest.sh).
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                          "${PROJECT_SOURCE_DIR}/tests/support/wine_gtest.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} PROPERTIES ${properties})
  endif()
endfunction()
