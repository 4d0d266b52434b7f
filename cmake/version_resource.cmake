# Windows only: vorn_add_version_resource(target description) compiles a
# version resource into the target's DLL or program (file and product
# version, description, licence), from cmake/version_resource.rc.in.
enable_language(RC)

function(vorn_add_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VORN_RC_FILE_TYPE VFT_APP)
    set(VORN_RC_FILE_NAME ${target}.exe)
  else()
    set(VORN_RC_FILE_TYPE VFT_DLL)
    set(VORN_RC_FILE_NAME ${target}.dll)
  endif()
  set(VORN_RC_TARGET ${target})
  set(VORN_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/version_resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
