# The Debian packages, made by CPack from the install's components
# (scripts/package configures with -DVORN_DEBIAN_PACKAGE=ON and the prefix
# /usr, then runs cpack):
#
#   libvorn1     runtime      the three shared libraries, one ABI version
#   libvorn-dev  development  headers, the libraries' links, the CMake
#                             package, the pkg-config files, vorn(3)
#   vorn-pack    tool         the tool, vorn-pack(1), its bash completion
#
# Each holds its copyright file and changelog under share/doc/PACKAGE, as
# Debian policy asks; the manual pages are gzipped (cmake/manuals.cmake).
# Depends: the packages of the shared libraries each package's programs and
# libraries need, as dpkg-shlibdeps finds them, and libvorn1 of the same
# version for the other two.

set(VORN_DEBIAN_RUNTIME_PACKAGE libvorn${VORN_SOVERSION})
# Who answers for the packages: DEBFULLNAME and DEBEMAIL, as Debian's own
# tools read them, where they are set.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(VORN_DEBIAN_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(VORN_DEBIAN_MAINTAINER "the vorn developers <vorn@example.org>")
endif()

# The copyright line is LICENSE's first: "Copyright YEARS HOLDER".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyrightLine LIMIT_COUNT 1)
if(NOT copyrightLine MATCHES "^Copyright (.+)$")
  message(FATAL_ERROR "LICENSE does not begin with its copyright line: '${copyrightLine}'")
endif()
set(VORN_COPYRIGHT "${CMAKE_MATCH_1}")
# The changelog's date: SOURCE_DATE_EPOCH's where it is set, as
# string(TIMESTAMP) reads it, so that the packages are reproducible.
string(TIMESTAMP VORN_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(debianDir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${debianDir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debianDir}/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${debianDir}/changelog.gz
  COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${GZIP} ${debianDir}/changelog ${debianDir}/changelog.gz
  DEPENDS ${debianDir}/changelog
  VERBATIM)
add_custom_target(vorn_debian_changelog ALL DEPENDS ${debianDir}/changelog.gz)

# The tool's package where the tool is built.
set(components runtime development)
if(VORN_BUILD_TOOLS)
  list(APPEND components tool)
endif()
set(packageOf_runtime ${VORN_DEBIAN_RUNTIME_PACKAGE})
set(packageOf_development libvorn-dev)
set(packageOf_tool vorn-pack)
foreach(component IN LISTS components)
  install(FILES ${debianDir}/copyright ${debianDir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${packageOf_${component}}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vorn developers")
set(CPACK_PACKAGE_CONTACT "${VORN_DEBIAN_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Depends: what dpkg-shlibdeps finds for the shared libraries' and the
# tool's needs, the project's own libraries read from the build tree (they
# are no installed package's); and libvorn1 (= VERSION), through the
# components' dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/quillet ${PROJECT_BINARY_DIR}/dzip)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOL_DEPENDS runtime)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VORN_DEBIAN_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# shlibs (written for the package that holds shared libraries, libvorn1
# alone): a program built against this version needs this one or a later.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The dynamic linker's cache is brought up to date by dpkg's trigger, as
# policy asks. (CPack also writes a postinst and a postrm that run ldconfig
# for libraries under /usr/lib, which scripts/package takes out again.)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "builds ZIP packages with a password and a manifest: shared libraries
vorn builds packages: one ZIP archive holding a list of files and directory
trees, optionally protected by a password (WinZip AES-256), with an optional
manifest entry of key:value lines. This package holds its shared libraries:
libvorn (the package builder), libquillet (paths, directory entries and
temporary files) and libdzip32 (the archive writer, callable from C).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorn-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "builds ZIP packages with a password and a manifest: development files
vorn builds packages: one ZIP archive holding a list of files and directory
trees, optionally protected by a password (WinZip AES-256), with an optional
manifest entry of key:value lines. This package holds what programs that use
the libraries are built with: the headers, the CMake package (find_package
vorn), the pkg-config files and the manual page vorn(3).")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vorn-pack)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "packs files and directory trees into a ZIP package
vorn-pack packs files and directory trees into one ZIP archive, optionally
protected by a password (WinZip AES-256) that never appears on the command
line, with an optional manifest entry of key:value lines. An existing archive
is replaced only once the new one is complete.")

include(CPack)
