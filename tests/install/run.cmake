# Installs the build into a fresh prefix, then builds the consumer project
# against it twice: through find_package(vorn) and through pkg-config; and
# the C program that calls the writer, against the installed headers.
# Expects BUILD_DIR, SOURCE_DIR, WORK_DIR, SEVEN_ZIP (the 7z the build found)
# and optionally TOOLCHAIN, CONSUMER_FLAGS (compiler flags the build itself
# used, such as sanitizers) and MAN (man-db's man, to find the manual pages).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(toolchain "")
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
if(CONSUMER_FLAGS)
  list(APPEND toolchain "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_C_FLAGS=${CONSUMER_FLAGS}")
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer ${toolchain}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_RPATH=${prefix}/lib)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer ${WORK_DIR}/cmake.zip ${WORK_DIR}/input.txt)
run(${SEVEN_ZIP} t ${WORK_DIR}/cmake.zip)

# pkg-config: the same program, compiled by hand.
file(GLOB pcdir ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "${pcdir}")
set(ENV{PKG_CONFIG_LIBDIR} "${pcdir}")
execute_process(COMMAND pkg-config --cflags --libs vorn OUTPUT_VARIABLE flags
                RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know vorn")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(bits "")
if(TOOLCHAIN)
  set(bits -m32)
endif()
separate_arguments(extra UNIX_COMMAND "${CONSUMER_FLAGS}")
run(c++ -std=c++17 ${bits} ${extra} ${SOURCE_DIR}/consumer/main.cc ${flags}
    -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/pkgconfig-consumer)
run(${WORK_DIR}/pkgconfig-consumer ${WORK_DIR}/pkgconfig.zip ${WORK_DIR}/input.txt)
run(${SEVEN_ZIP} t ${WORK_DIR}/pkgconfig.zip)

# The writer from C, against the installed headers and library alone, found
# through its own pkg-config file.
execute_process(COMMAND pkg-config --cflags --libs dzip32 OUTPUT_VARIABLE dzipFlags
                RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know dzip32")
endif()
separate_arguments(dzipFlags UNIX_COMMAND "${dzipFlags}")
run(cc -std=c99 -Wall -Wextra -Wpedantic -Werror ${bits} ${extra}
    ${SOURCE_DIR}/../c_interface/dzip_from_c.c ${dzipFlags}
    -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/dzip-from-c)
run(${WORK_DIR}/dzip-from-c ${WORK_DIR} installed)
run(${SEVEN_ZIP} t -pinstalled ${WORK_DIR}/from-c.zip)
# ...and through its CMake target, built by the consumer project.
run(${WORK_DIR}/consumer/dzip_consumer ${WORK_DIR}/consumer installed)
run(${SEVEN_ZIP} t -pinstalled ${WORK_DIR}/consumer/from-c.zip)

# The install tree: the license, and libraries whose file names begin with
# their SONAME, binaries that find them through a RUNPATH relative to
# themselves (this prefix is not one the dynamic linker searches).
if(NOT EXISTS ${prefix}/share/doc/vorn/LICENSE)
  message(FATAL_ERROR "the license is not installed under share/doc/vorn")
endif()
foreach(page man1/vorn-pack.1 man3/vorn.3)
  if(NOT EXISTS ${prefix}/share/man/${page})
    message(FATAL_ERROR "the manual page ${page} is not installed under share/man")
  endif()
endforeach()
# `man vorn-pack` finds the page the way a user's man does, from the
# installed program on PATH (../share/man beside its bin).
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MANPATH "PATH=${prefix}/bin:/usr/bin:/bin"
                          ${MAN} -w vorn-pack
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT found STREQUAL "${prefix}/share/man/man1/vorn-pack.1")
    message(FATAL_ERROR "man does not find the installed vorn-pack(1): '${found}'")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MANPATH "PATH=${prefix}/bin:/usr/bin:/bin"
                          ${MAN} -w 3 vorn
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT found STREQUAL "${prefix}/share/man/man3/vorn.3")
    message(FATAL_ERROR "man does not find the installed vorn(3): '${found}'")
  endif()
endif()
foreach(library vorn quillet dzip32)
  file(GLOB link ${prefix}/lib/lib${library}.so)
  file(REAL_PATH ${link} real)
  get_filename_component(fileName ${real} NAME)
  execute_process(COMMAND readelf -d ${real} OUTPUT_VARIABLE dynamic)
  string(REGEX MATCH "Library soname: \\[([^]]*)\\]" found "${dynamic}")
  set(soname ${CMAKE_MATCH_1})
  string(FIND "${fileName}" "${soname}." at)
  if(soname STREQUAL "" OR NOT at EQUAL 0)
    message(FATAL_ERROR "${fileName} has the SONAME '${soname}'")
  endif()
endforeach()
execute_process(COMMAND readelf -d ${prefix}/bin/vorn-pack OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "R(UN)?PATH[^\n]*\\$ORIGIN")
  message(FATAL_ERROR "vorn-pack has no RUNPATH relative to itself:\n${dynamic}")
endif()
