# The README names the CMake version the build asks for: every "CMake X or
# later" in it is the version that cmake_minimum_required() in the top
# CMakeLists.txt gives, and there is at least one. Expects SOURCE_DIR.
file(READ ${SOURCE_DIR}/CMakeLists.txt lists)
if(NOT lists MATCHES "cmake_minimum_required\\(VERSION ([0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "CMakeLists.txt asks for no CMake version")
endif()
set(required ${CMAKE_MATCH_1})
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "CMake [0-9]+\\.[0-9]+ or later" named "${readme}")
if(NOT named)
  message(FATAL_ERROR "README.md does not name the CMake version it needs (${required})")
endif()
foreach(each ${named})
  if(NOT each STREQUAL "CMake ${required} or later")
    message(FATAL_ERROR "README.md says '${each}', but CMakeLists.txt asks for CMake ${required}")
  endif()
endforeach()
