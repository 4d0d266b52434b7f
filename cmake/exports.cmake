# vorn_export_interface(target LIST file VERSION_NODE name): a shared library
# exports its documented interface and nothing more. LIST names its symbols,
# one a line; from it the build writes what each linker reads: a version
# script on ELF systems (every symbol under VERSION_NODE, the rest local),
# a module-definition file for the Windows DLL (${base}.def in the target's
# binary folder, also installed for dzip32). Both are written on every
# platform, so a list that cannot be read fails every build. Its export
# macro marks the same symbols in its headers, and the install tests compare
# what the installed library exports with the list.
function(vorn_export_interface target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIST;VERSION_NODE" "")
  get_filename_component(base ${arg_LIST} NAME_WE)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${base}.map)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${base}.def)
  file(RELATIVE_PATH listName ${PROJECT_SOURCE_DIR} ${arg_LIST})
  add_custom_command(
    OUTPUT ${map} ${def}
    COMMAND ${CMAKE_COMMAND} -DLIST=${arg_LIST} -DLIST_NAME=${listName} -DVERSION_NODE=${arg_VERSION_NODE}
            -DMAP=${map} -DDEF=${def} -P ${PROJECT_SOURCE_DIR}/cmake/write_export_files.cmake
    DEPENDS ${arg_LIST} ${PROJECT_SOURCE_DIR}/cmake/write_export_files.cmake
    COMMENT "Writing the export files of ${target} from ${listName}"
    VERBATIM)
  # Both are sources of the target, so they are written before it links;
  # the one its linker does not read is only listed.
  target_sources(${target} PRIVATE ${map} ${def})
  set_source_files_properties(${map} PROPERTIES HEADER_FILE_ONLY ON)
  if(NOT WIN32)
    set_source_files_properties(${def} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
