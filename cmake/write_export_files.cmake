# Writes a library's version script (MAP) and module-definition file (DEF)
# from its export list (LIST, shown as LIST_NAME): one symbol a line, DATA
# after a variable, '#' starting a comment line. The list's opening comment
# goes into both files. Run by vorn_export_interface (cmake/exports.cmake)
# with -P; VERSION_NODE names the version script's node.
cmake_policy(VERSION 3.25)
file(STRINGS ${LIST} lines)
set(intro "")
set(inIntro TRUE)
set(symbols "")
set(definitions "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#( (.*))?$")
    # The comment up to its first empty line describes the library.
    if(inIntro AND CMAKE_MATCH_2 STREQUAL "")
      set(inIntro FALSE)
    elseif(inIntro)
      list(APPEND intro "${CMAKE_MATCH_2}")
    endif()
  elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)( DATA)?$")
    # A C name or an Itanium-mangled one, the same for both linkers: no
    # decorated name (a __stdcall function's NAME@N), which an ELF library
    # has no symbol for; the interface's C functions are cdecl.
    set(inIntro FALSE)
    list(APPEND symbols "${CMAKE_MATCH_1}")
    list(APPEND definitions "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  elseif(NOT line MATCHES "^[ \t]*$")
    message(FATAL_ERROR "${LIST_NAME}: not a symbol name, nor one followed by DATA: '${line}'")
  endif()
endforeach()
if(NOT symbols)
  message(FATAL_ERROR "${LIST_NAME} names no symbol")
endif()

list(JOIN intro "\n   " mapIntro)
list(JOIN symbols ";\n    " mapSymbols)
file(WRITE ${MAP} "/* Written by the build from ${LIST_NAME}.\n   ${mapIntro} */\n"
                  "${VERSION_NODE} {\n  global:\n    ${mapSymbols};\n  local:\n    *;\n};\n")
list(JOIN intro "\n; " defIntro)
list(JOIN definitions "\n  " defSymbols)
file(WRITE ${DEF} "; Written by the build from ${LIST_NAME}.\n; ${defIntro}\nEXPORTS\n  ${defSymbols}\n")
