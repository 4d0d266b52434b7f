# Renders each manual page in PAGES with man-db's `man -l` and groff's
# warnings on, as a reader's `man` would; any warning fails. Then checks
# that TOOL_PAGE names every option that `TOOL --help` lists (when TOOL is
# set), run through EMULATOR (wine) when that is set. Expects MAN, PAGES,
# and optionally TOOL, TOOL_PAGE and EMULATOR.
foreach(page ${PAGES})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} --warnings -l ${page}
                  OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR rendered STREQUAL "")
    message(FATAL_ERROR "${page} does not render cleanly (status ${status}):\n${warnings}")
  endif()
endforeach()

if(TOOL)
  execute_process(COMMAND ${EMULATOR} ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --help failed")
  endif()
  file(READ ${TOOL_PAGE} source)
  string(REPLACE "\\-" "-" source "${source}")
  string(REGEX MATCHALL "(^|[ ,])-(-[a-z][a-z-]+|[a-zA-Z0-9])" options "${help}")
  set(missing "")
  foreach(option ${options})
    string(REGEX REPLACE "^[ ,]" "" option "${option}")
    string(FIND "${source}" "${option}" at)
    if(at EQUAL -1)
      list(APPEND missing ${option})
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "${TOOL_PAGE} does not mention: ${missing}")
  endif()
endif()
