# programs.cmake, included by the top-level CMakeLists.txt: the programs,
# each built in the folder of its name without "chaos_" (chaos_points in
# points/), whose program.cmake says how the manual page, the packages and
# the installer describe it. The tests, the manual pages, the packages, the
# installer and the page's choices are made from this list: a new program
# is a folder and a name here.
set(CHAOS_PROGRAMS chaos_points chaos_lines)

# chaos_program_facts(PROGRAM): sets FOLDER, OTHERS (the other programs, as
# "a, b and c"), SHORT, FILL, MARKS and DRAWS for PROGRAM.
function(chaos_program_facts program)
  string(REGEX REPLACE "^chaos_" "" folder ${program})
  include(${CMAKE_SOURCE_DIR}/${folder}/program.cmake)
  set(others ${CHAOS_PROGRAMS})
  list(REMOVE_ITEM others ${program})
  chaos_spoken_list(others ${others})
  foreach(fact SHORT FILL MARKS DRAWS)
    set(${fact} "${${fact}}" PARENT_SCOPE)
  endforeach()
  set(FOLDER ${folder} PARENT_SCOPE)
  set(OTHERS "${others}" PARENT_SCOPE)
endfunction()

# chaos_spoken_list(VAR ITEM...): VAR is "a", "a and b" or "a, b and c".
function(chaos_spoken_list var)
  set(items ${ARGN})
  list(POP_BACK items last)
  if(items)
    string(JOIN ", " head ${items})
    set(${var} "${head} and ${last}" PARENT_SCOPE)
  else()
    set(${var} "${last}" PARENT_SCOPE)
  endif()
endfunction()
