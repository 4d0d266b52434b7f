# Installs the build into a fresh prefix and lists what each installed
# library exports (its dynamic symbols on ELF systems, its export table for a
# Windows DLL) against the library's export list, the one the build writes
# its version script and .def file from: an export beyond the list (an
# internal function, an instance of a standard template, a unique symbol) or
# one missing from it fails, compared by name as the linkers see it and
# demangled.
# Expects BUILD_DIR, WORK_DIR, EXPORT_LISTS (the lists, LIBRARY.exports each), CXXFILT,
# and NM for ELF libraries or OBJDUMP for DLLs.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the install into ${prefix} failed (${status})")
endif()

# demangle(OUT names...): the names as c++filt shows them, one for each.
function(demangle out)
  list(JOIN ARGN "\n" text)
  file(WRITE ${WORK_DIR}/demangle.in "${text}\n")
  execute_process(COMMAND ${CXXFILT} INPUT_FILE ${WORK_DIR}/demangle.in
                  OUTPUT_VARIABLE demangled RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed (${status})")
  endif()
  string(REGEX REPLACE "\n$" "" demangled "${demangled}")
  string(REPLACE "\n" ";" demangled "${demangled}")
  set(${out} "${demangled}" PARENT_SCOPE)
endfunction()

set(failed "")
foreach(listFile IN LISTS EXPORT_LISTS)
  get_filename_component(library ${listFile} NAME_WE)
  set(names "")
  if(OBJDUMP)
    set(file ${prefix}/bin/${library}.dll)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${OBJDUMP} -p ${file} failed (${status})")
    endif()
    # The export table's names: the lines after "[Ordinal/Name Pointer]
    # Table" up to the blank line that ends it.
    string(REPLACE "\n" ";" lines "${dump}")
    set(inTable FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
        set(inTable TRUE)
      elseif(inTable AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
        list(APPEND names "${CMAKE_MATCH_1}")
      elseif(inTable)
        break()
      endif()
    endforeach()
  else()
    file(GLOB link ${prefix}/lib/lib${library}.so)
    file(REAL_PATH ${link} file)
    execute_process(COMMAND ${NM} -D --defined-only ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NM} -D --defined-only ${file} failed (${status})")
    endif()
    # "value type name", the name with its version after an @; the version
    # nodes themselves are absolute symbols (type A).
    string(REPLACE "\n" ";" lines "${dump}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-fA-F]* +([^A ]) +([^@ ]+)")
        list(APPEND names "${CMAKE_MATCH_2}")
      endif()
    endforeach()
  endif()

  list(REMOVE_DUPLICATES names)
  demangle(exported ${names})
  list(FILTER exported EXCLUDE REGEX "^$")
  list(REMOVE_DUPLICATES exported)

  # The list: a symbol a line, DATA after a variable, '#' comments.
  file(STRINGS ${listFile} listed REGEX "^[^#]")
  list(TRANSFORM listed REPLACE " DATA$" "")
  demangle(expected ${listed})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  list(LENGTH exported count)
  message(STATUS "${file}: ${count} exports")
  foreach(name IN LISTS extra)
    message(SEND_ERROR "${library} exports what its interface does not hold: ${name}")
    set(failed TRUE)
  endforeach()
  foreach(name IN LISTS missing)
    message(SEND_ERROR "${library} does not export ${name}")
    set(failed TRUE)
  endforeach()
  # By name too, which tells apart what one signature can stand for: the
  # constructor and destructor variants (C1 and C2, D1 and D2) of a class.
  set(extraNames ${names})
  list(REMOVE_ITEM extraNames ${listed})
  set(missingNames ${listed})
  list(REMOVE_ITEM missingNames ${names})
  foreach(name IN LISTS extraNames)
    message(SEND_ERROR "${library} exports ${name}, which ${listFile} does not list")
    set(failed TRUE)
  endforeach()
  foreach(name IN LISTS missingNames)
    message(SEND_ERROR "${library} does not export ${name}, which ${listFile} lists")
    set(failed TRUE)
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "the installed libraries export other than their interface (the lists: ${EXPORT_LISTS})")
endif()
