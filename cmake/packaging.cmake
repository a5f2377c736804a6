# packaging.cmake, included by the top-level CMakeLists.txt last, once every
# program's target is there.
#
# Installing and packaging. On Linux the programs go to bin/ and their
# manual pages to share/man/man6 (section 6, demos); the Debian package
# depends on the SDL2 runtime library (found by dpkg-shlibdeps) and carries
# Debian's changelog and copyright files. On Windows the .exe files,
# stripped, and a README.txt for Windows users (CR LF) go into one folder,
# packed as a ZIP and as an installer (NSIS, from windows/NSIS.template.in).
set(CHAOS_MAINTAINER "chaos-game maintainers <chaos-game@example.org>" CACHE STRING
    "the package's maintainer, name and address")
if(CHAOS_WITH_WINDOW AND WIN32)
  install(TARGETS ${CHAOS_PROGRAMS} RUNTIME DESTINATION .)
  configure_file(windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_NAME chaos-game)
  set(CPACK_PACKAGE_VENDOR "${CHAOS_VENDOR}")
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_STRIP_FILES ON)
  # CPack takes NSIS.template.in from its module path before its own.
  set(CPACK_MODULE_PATH ${CMAKE_SOURCE_DIR}/windows)
  # The installer's repeated parts, one for each program, for the template
  # (CPack hands it the CPACK_ variables): its name, the Start menu's
  # shortcuts and their removal; the first program's icon is the
  # installer's.
  list(GET CHAOS_PROGRAMS 0 first_program)
  chaos_spoken_list(CPACK_NSIS_CHAOS_PROGRAMS ${CHAOS_PROGRAMS})
  set(CPACK_NSIS_CHAOS_ICON_PROGRAM ${first_program})
  set(shortcuts "")
  set(deletions "")
  foreach(PROGRAM ${CHAOS_PROGRAMS})
    chaos_program_facts(${PROGRAM})
    list(APPEND shortcuts "  !insertmacro Shortcut ${PROGRAM} \"The Sierpinski triangle by the chaos game, ${SHORT}\"")
    list(APPEND deletions "  Delete \"$SMPROGRAMS\\$R7\\${PROGRAM}.lnk\"")
  endforeach()
  string(JOIN "\n" CPACK_NSIS_CHAOS_SHORTCUTS ${shortcuts})
  string(JOIN "\n" CPACK_NSIS_CHAOS_DELETE_SHORTCUTS ${deletions})
  # Written to CPack's configuration as they are, quotes and all.
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/windows/${first_program}.ico)
  set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/windows/${first_program}.ico)
  include(CPack)
elseif(CHAOS_WITH_WINDOW AND NOT EMSCRIPTEN)
  include(GNUInstallDirs)
  install(TARGETS ${CHAOS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  find_program(GZIP gzip REQUIRED)
  foreach(PROGRAM ${CHAOS_PROGRAMS})
    string(TOUPPER ${PROGRAM} PROGRAM_UPPER)
    chaos_program_facts(${PROGRAM})
    set(OTHER ${OTHERS})
    set(VERSION ${PROJECT_VERSION})
    configure_file(docs/chaos_game.6.in man/${PROGRAM}.6 @ONLY)
    add_custom_command(OUTPUT man/${PROGRAM}.6.gz
                       COMMAND ${GZIP} -9nf -k man/${PROGRAM}.6
                       DEPENDS ${CMAKE_BINARY_DIR}/man/${PROGRAM}.6
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    list(APPEND chaos_man_pages ${CMAKE_BINARY_DIR}/man/${PROGRAM}.6.gz)
  endforeach()
  add_custom_command(OUTPUT doc/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory doc
                     COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/debian/changelog > doc/changelog.gz
                     DEPENDS ${CMAKE_SOURCE_DIR}/docs/debian/changelog
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  add_custom_target(chaos_docs ALL DEPENDS ${chaos_man_pages} ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  install(FILES ${chaos_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz docs/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/chaos-game)
  include(cmake/desktop.cmake)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME chaos-game)
  set(CPACK_PACKAGE_CONTACT "${CHAOS_MAINTAINER}")
  # Each program named with how it draws, from its program.cmake.
  set(shorts "")
  set(kinds "")
  foreach(PROGRAM ${CHAOS_PROGRAMS})
    chaos_program_facts(${PROGRAM})
    list(APPEND shorts "${SHORT}")
    list(APPEND kinds "${PROGRAM} ${SHORT}")
  endforeach()
  chaos_spoken_list(shorts ${shorts})
  chaos_spoken_list(kinds ${kinds})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sierpinski triangle by the chaos game, ${shorts}")
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
         "Small console programs ask for a start point and a number of jumps and"
         "draw the Sierpinski triangle by the chaos game in a window, jumping again"
         "and again from the start point halfway towards a randomly chosen corner"
         "of a triangle: ${kinds}."
         "The dialogue is in Italian.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_deb.cmake)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
