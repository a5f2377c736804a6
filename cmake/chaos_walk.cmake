include_guard(GLOBAL)

# chaos_walk(PROGRAM [SOURCES...]), from a walk's folder DIR: the walk's
# library DIR_walk (walk.cpp, its kernels and SOURCES) over the walk engine,
# and its program PROGRAM (main.cpp) with the platform's window backend, when
# the build has a window.
#
# The web build makes each program twice: PROGRAM, plain WebAssembly, and
# PROGRAM_simd128, the same with the SIMD kernels (block_simd128.cpp, over
# DIR_walk_simd128 and walk_simd128). A module with one SIMD instruction is
# refused whole by an engine without SIMD, so the SIMD kernels cannot sit in
# the plain module behind a check; the page loads the SIMD module where the
# engine validates a SIMD probe (web/page.js). Only the kernel file is
# compiled for SIMD, and without the compiler's own vectorising, which made
# the plain code slower: the rest of both modules is the same code.
function(chaos_walk program)
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_library(${dir}_walk STATIC walk.cpp block_portable.cpp ${ARGN})
  chaos_processor_sources(${dir}_walk block block_avx2.cpp block_avx512.cpp)
  target_link_libraries(${dir}_walk PUBLIC walk driver graph runtime)
  set(variants ${dir}_walk:walk:${program})
  if(EMSCRIPTEN)
    add_library(${dir}_walk_simd128 STATIC walk.cpp block_portable.cpp ${ARGN} block_simd128.cpp
                                           block_wasm_simd128.cpp)
    set_source_files_properties(block_simd128.cpp PROPERTIES COMPILE_OPTIONS
                                "-msimd128;-fno-vectorize;-fno-slp-vectorize")
    target_link_libraries(${dir}_walk_simd128 PUBLIC walk_simd128 driver graph runtime)
    list(APPEND variants ${dir}_walk_simd128:walk_simd128:${program}_simd128)
  endif()
  if(CHAOS_WITH_WINDOW)
    foreach(variant ${variants})
      string(REPLACE ":" ";" parts ${variant})
      list(GET parts 0 walk_library)
      list(GET parts 1 engine_library)
      list(GET parts 2 executable)
      add_executable(${executable} main.cpp)
      # The backend holds the graphics library's code: after every library
      # that calls it.
      target_link_libraries(${executable} PRIVATE ${walk_library} ${engine_library} driver
                                                  ${CHAOS_WINDOW_BACKEND})
      target_link_options(${executable} PRIVATE ${CHAOS_PROGRAM_LINK_OPTIONS})
      if(EMSCRIPTEN)
        # The web console (--pre-js) is part of the program's JavaScript.
        set_target_properties(${executable} PROPERTIES LINK_DEPENDS
          "${CMAKE_SOURCE_DIR}/web/console.js;${CMAKE_BINARY_DIR}/generated/site/constants.js")
      endif()
    endforeach()
  endif()
endfunction()
