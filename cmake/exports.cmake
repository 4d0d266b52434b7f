# vorn_export_interface(target VERSION_SCRIPT file DEF file): a shared
# library exports its documented interface and nothing more, listed for each
# linker: a version script on ELF systems, a module-definition file for the
# Windows DLL. Its export macro marks the same symbols in its headers, and
# the install tests compare what the library exports with its list.
function(vorn_export_interface target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION_SCRIPT;DEF" "")
  if(WIN32)
    target_sources(${target} PRIVATE ${arg_DEF})
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${arg_VERSION_SCRIPT}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_VERSION_SCRIPT})
  endif()
endfunction()
