# Runs the C program in a fresh WORK_DIR, then has 7z test its archive with
# the password, list the entries (the tree filtered, its time clamped) and
# refuse a wrong password. With an EMULATOR (wine) the program runs through
# it and is given the folder as the Windows path Wine maps it to.
# scripts/windows runs the suite in several code pages at once, each in a
# locale of its own: each gets a folder of its own, or one run would remove
# the other's.
if(DEFINED ENV{LC_ALL})
  set(WORK_DIR "${WORK_DIR}-$ENV{LC_ALL}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(password "from C")

set(programDir ${WORK_DIR})
if(EMULATOR)
  execute_process(COMMAND winepath -w ${WORK_DIR} OUTPUT_VARIABLE programDir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "winepath cannot map ${WORK_DIR}")
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${programDir} ${password} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the C program failed (${status})")
endif()

execute_process(COMMAND ${SEVEN_ZIP} t -p${password} ${WORK_DIR}/from-c.zip
                RESULT_VARIABLE status OUTPUT_VARIABLE tested ERROR_VARIABLE tested)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "7z t refused the archive:\n${tested}")
endif()

execute_process(COMMAND ${SEVEN_ZIP} l -slt ${WORK_DIR}/from-c.zip OUTPUT_VARIABLE listing)
foreach(name plain.txt notes.txt secret.txt)
  string(FIND "${listing}" "Path = ${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "7z does not list ${name}:\n${listing}")
  endif()
endforeach()
string(FIND "${listing}" "Path = tree/skip.txt\n" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the tree filter did not leave out tree/skip.txt:\n${listing}")
endif()
string(FIND "${listing}" "Path = tree/keep.txt\n" at)
string(SUBSTRING "${listing}" ${at} -1 keepBlock)
# 2001-09-09 01:46:40 UTC, whatever the local time zone makes of it.
if(at EQUAL -1 OR NOT keepBlock MATCHES "Modified = 2001-09-0[89] ")
  message(FATAL_ERROR "tree/keep.txt is missing or its time is not clamped:\n${listing}")
endif()
string(FIND "${listing}" "Path = secret.txt\n" at)
string(SUBSTRING "${listing}" ${at} -1 secretBlock)
string(REGEX MATCH "Encrypted = [+-]" encrypted "${secretBlock}")
if(NOT encrypted STREQUAL "Encrypted = +")
  message(FATAL_ERROR "secret.txt is not encrypted:\n${listing}")
endif()

execute_process(COMMAND ${SEVEN_ZIP} t -pwrong ${WORK_DIR}/from-c.zip
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "7z t accepted a wrong password")
endif()
