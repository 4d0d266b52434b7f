# vorn_add_test(NAME SOURCES source... [LIBS library...] [PROPERTIES ...]):
# a GoogleTest program NAME built from the sources with the project's
# warnings, linked with the libraries and GoogleTest's main(), and registered
# with CTest. Natively each test case becomes a CTest test; when
# cross-compiling (Windows under Wine) the program is one test, run through
# the emulator. PROPERTIES (test properties, as set_tests_properties() takes
# them) apply to every test registered.
function(vorn_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "vorn_add_test(${name}): SOURCES, LIBS and PROPERTIES only, with sources")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  vorn_set_warnings(${name})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    add_test(NAME ${name} COMMAND ${name})
    if(arg_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    endif()
  elseif(arg_PROPERTIES)
    gtest_discover_tests(${name} PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${name})
  endif()
endfunction()
