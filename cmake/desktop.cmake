# Linux desktops: for each program of CHAOS_PROGRAMS, its desktop entry (a
# program run in a terminal, in the menus under Education and Graphics), its
# icons in the hicolor theme and its AppStream metadata for software
# centres; and the window's own icon, compiled into the program. The icons
# are drawn by scripts/icons.py into linux/icons/ (checked in, as the
# Windows ones are). The window's class is the program's name
# (graph/window_sdl.cpp on X11, its app id in window_wayland.cpp), which is also the entry's name and StartupWMClass:
# that is how docks and task switchers find the entry for the window.
#
# Expects GNUInstallDirs included; each program's texts are its
# program.cmake's (chaos_program_facts), as the manual page has them.

# AppStream names a desktop program in reverse-DNS form, after a domain of
# its makers'; the placeholder goes with the maintainer's address.
set(CHAOS_APPSTREAM_PREFIX "org.example.chaos_game" CACHE STRING
    "the reverse-DNS prefix of the programs' AppStream ids (PREFIX.PROGRAM)")

# The release's date, from the latest entry of the Debian changelog
# (" -- NAME <ADDRESS>  Wed, 16 Dec 2026 12:00:00 +0000").
file(STRINGS ${CMAKE_SOURCE_DIR}/docs/debian/changelog chaos_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT chaos_trailer MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "docs/debian/changelog: no date in its latest entry's last line")
endif()
set(chaos_day ${CMAKE_MATCH_1})
set(chaos_year ${CMAKE_MATCH_3})
set(chaos_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND chaos_months ${CMAKE_MATCH_2} chaos_month)
math(EXPR chaos_month "${chaos_month} + 1")
string(LENGTH "${chaos_day}" chaos_day_digits)
if(chaos_day_digits EQUAL 1)
  set(chaos_day 0${chaos_day})
endif()
if(chaos_month LESS 10)
  set(chaos_month 0${chaos_month})
endif()
set(RELEASE_DATE ${chaos_year}-${chaos_month}-${chaos_day})

set(chaos_icons ${CMAKE_SOURCE_DIR}/linux/icons/hicolor)
foreach(PROGRAM ${CHAOS_PROGRAMS})
  chaos_program_facts(${PROGRAM})
  set(VERSION ${PROJECT_VERSION})
  set(APPSTREAM_ID ${CHAOS_APPSTREAM_PREFIX}.${PROGRAM})
  configure_file(linux/program.desktop.in linux/${PROGRAM}.desktop @ONLY)
  # The texts go into XML as text, whatever characters they hold.
  foreach(text SHORT FILL MARKS)
    string(REPLACE "&" "&amp;" ${text} "${${text}}")
    string(REPLACE "<" "&lt;" ${text} "${${text}}")
    string(REPLACE ">" "&gt;" ${text} "${${text}}")
  endforeach()
  configure_file(linux/program.metainfo.xml.in linux/${APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/linux/${PROGRAM}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${CMAKE_BINARY_DIR}/linux/${APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  file(GLOB chaos_program_icons RELATIVE ${chaos_icons} ${chaos_icons}/*/apps/${PROGRAM}.*)
  foreach(icon ${chaos_program_icons})
    get_filename_component(icon_dir ${icon} DIRECTORY)
    install(FILES ${chaos_icons}/${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${icon_dir})
  endforeach()

  # The 64-pixel PNG as bytes in a source file of the program's; changing
  # the PNG makes it again.
  set(icon_png ${chaos_icons}/64x64/apps/${PROGRAM}.png)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon_png})
  file(READ ${icon_png} icon_hex HEX)
  string(REGEX REPLACE "(................................)" "\\1\n" icon_hex "${icon_hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ICON_BYTES "${icon_hex}")
  configure_file(linux/window_icon.cpp.in linux/${PROGRAM}_icon.cpp @ONLY)
  target_sources(${PROGRAM} PRIVATE ${CMAKE_BINARY_DIR}/linux/${PROGRAM}_icon.cpp)
endforeach()
