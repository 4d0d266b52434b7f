# vorn_install_manual(PAGE COMPONENT): installs the manual page PAGE (man/NAME.N)
# under share/man/manN, as it is, or gzipped (gzip -9n, as Debian's
# packages hold manual pages) where VORN_DEBIAN_PACKAGE is on.
function(vorn_install_manual page component)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section "${name}")
  if(NOT VORN_DEBIAN_PACKAGE)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
    return()
  endif()
  find_program(GZIP gzip REQUIRED)
  set(gzipped ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${GZIP} ${page} ${gzipped}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}"
    VERBATIM)
  add_custom_target(vorn_manual_${name} ALL DEPENDS ${gzipped})
  install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
