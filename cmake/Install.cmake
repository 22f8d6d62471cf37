# Install layout under the prefix P:
#   P/lib/tambrel/      the programs with the templates in Data/ beside them,
#                       where the template path rule looks for them
#   P/bin/              relative links to the programs; the path the programs
#                       find for themselves is the real one in lib/tambrel
#   P/share/applications/tambrel.desktop
#   P/share/icons/hicolor/{16x16,32x32}/apps/tambrel.png
set(TAMBREL_INSTALL_PROGRAM_DIR lib/tambrel)

set(_tambrel_programs)
foreach(_program IN ITEMS tambrel tambrel-clean tambrel-packet)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${TAMBREL_INSTALL_PROGRAM_DIR})
    list(APPEND _tambrel_programs ${_program})
  endif()
endforeach()

# The templates as the build made them (binary where the source is XML but
# the name is not .xml).
install(DIRECTORY ${TAMBREL_RUNTIME_DIR}/Data DESTINATION ${TAMBREL_INSTALL_PROGRAM_DIR})

foreach(_program IN LISTS _tambrel_programs)
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    message(STATUS \"Installing: \${_bin}/${_program}\")
    file(CREATE_LINK ../${TAMBREL_INSTALL_PROGRAM_DIR}/${_program} \"\${_bin}/${_program}\" SYMBOLIC)
  ")
endforeach()

if(TARGET tambrel)
  install(FILES ${PROJECT_SOURCE_DIR}/src/gui/resources/tambrel.desktop
          DESTINATION share/applications)
  foreach(_size IN ITEMS 16 32)
    install(FILES ${PROJECT_SOURCE_DIR}/src/gui/resources/tambrel-${_size}.png
            DESTINATION share/icons/hicolor/${_size}x${_size}/apps
            RENAME tambrel.png)
  endforeach()
endif()
