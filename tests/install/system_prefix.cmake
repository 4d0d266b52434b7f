# Configures, builds and installs the project as the README's install
# commands do, but for the prefix /usr (into a DESTDIR), and checks that the
# installed libraries and the tool carry no RUNPATH: under /usr the dynamic
# linker finds them anyway. The build needs no test dependencies.
# Expects SOURCE_DIR (the project), WORK_DIR, and optionally TOOLCHAIN.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

set(toolchain "")
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${toolchain}
    -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j ${cores})
set(ENV{DESTDIR} ${WORK_DIR}/root)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/build)

file(GLOB_RECURSE installed ${WORK_DIR}/root/usr/lib*/libvorn.so.* ${WORK_DIR}/root/usr/lib*/libquillet.so.*
     ${WORK_DIR}/root/usr/lib*/libdzip32.so.*)
list(APPEND installed ${WORK_DIR}/root/usr/bin/vorn-pack)
list(LENGTH installed count)
if(count LESS 4)
  message(FATAL_ERROR "not everything was installed: ${installed}")
endif()
foreach(binary ${installed})
  execute_process(COMMAND readelf -d ${binary} OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "R(UN)?PATH")
    message(FATAL_ERROR "${binary} carries a RUNPATH under /usr:\n${dynamic}")
  endif()
endforeach()
