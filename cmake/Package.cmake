# The Debian package (Linux only): `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr, as scripts/package does, makes
# tambrel_VERSION_amd64.deb from what cmake/Install.cmake installs, plus the
# manual pages and the package's own documents made here. Its Depends come
# from the built programs (dpkg-shlibdeps).
if(WIN32)
  return()
endif()

set(TAMBREL_PACKAGE_MAINTAINER "Tambrel developers <tambrel@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

# Manual pages and the changelog: the version filled in, then compressed as
# Debian wants them (gzip -9n: no name or time in the header, so the same
# source gives the same bytes).
set(_package_docs ${CMAKE_BINARY_DIR}/package-docs)
set(_compressed)
foreach(_page IN ITEMS tambrel tambrel-clean tambrel-packet)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${_page}.1.in ${_package_docs}/${_page}.1 @ONLY)
  list(APPEND _compressed ${_package_docs}/${_page}.1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${_package_docs}/changelog
               @ONLY)
list(APPEND _compressed ${_package_docs}/changelog)
set(_compressed_outputs)
foreach(_file IN LISTS _compressed)
  add_custom_command(OUTPUT ${_file}.gz
    COMMAND gzip -9nkf ${_file}
    DEPENDS ${_file}
    COMMENT "Compressing ${_file}")
  list(APPEND _compressed_outputs ${_file}.gz)
endforeach()
add_custom_target(tambrel_package_docs ALL DEPENDS ${_compressed_outputs})

foreach(_page IN ITEMS tambrel tambrel-clean tambrel-packet)
  if(TARGET ${_page})
    install(FILES ${_package_docs}/${_page}.1.gz DESTINATION share/man/man1)
  endif()
endforeach()
install(FILES ${_package_docs}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION share/doc/tambrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tambrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tambrel developers")
set(CPACK_PACKAGE_CONTACT "${TAMBREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clean the data files of a game project")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tambrel cleans the data files of a game project: maps, materials, trees,\n"
    "lights, cameras, the language table and the other formats, 22 in all, each a\n"
    "table of typed records stored as one data packet, binary or XML. It moves\n"
    "the file aside as a backup, puts a pristine template of the format in its\n"
    "place and copies every record of the backup into it, field by field; if\n"
    "anything fails, the file is put back exactly as it was.\n"
    "\n"
    "The package holds the window (tambrel), the command-line tools\n"
    "tambrel-clean (the same clean for scripts, with a dry run and a report) and\n"
    "tambrel-packet (show, dump, convert, compare and identify data packets),\n"
    "and the templates of the 22 formats.")
list(JOIN CPACK_DEBIAN_PACKAGE_DESCRIPTION "" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions are laid out in MS Sans Serif, which Debian ships in
# fonts-wine (a library's dependency the shared-library scan cannot see).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
