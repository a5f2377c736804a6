include_guard(GLOBAL)

# chaos_walk(PROGRAM [SOURCES...]), from a walk's folder DIR: the walk's
# library DIR_walk (walk.cpp, its kernels and SOURCES) over the walk engine,
# and its program PROGRAM (main.cpp) with the platform's window backend, when
# the build has a window.
function(chaos_walk program)
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_library(${dir}_walk STATIC walk.cpp block_portable.cpp ${ARGN})
  chaos_processor_sources(${dir}_walk block block_avx2.cpp block_avx512.cpp)
  target_link_libraries(${dir}_walk PUBLIC walk driver graph runtime)
  if(CHAOS_WITH_WINDOW)
    add_executable(${program} main.cpp)
    # The backend holds the graphics library's code: after every library
    # that calls it.
    target_link_libraries(${program} PRIVATE ${dir}_walk walk driver ${CHAOS_WINDOW_BACKEND})
    target_link_options(${program} PRIVATE ${CHAOS_PROGRAM_LINK_OPTIONS})
    if(EMSCRIPTEN)
      # The web console (--pre-js) is part of the program's JavaScript.
      set_target_properties(${program} PROPERTIES LINK_DEPENDS
        "${CMAKE_SOURCE_DIR}/web/console.js;${CMAKE_BINARY_DIR}/generated/site/constants.js")
    endif()
  endif()
endfunction()
