# platform.cmake, included by the top-level CMakeLists.txt: what differs
# between Linux, Windows and the web build, and between processors.
#
# The platform's files, chosen here only: the console runtime's system calls,
# the window backend the programs link, where the program's name comes from,
# and how a program is linked.
#
# The web build (Emscripten) makes both programs as wasm modules for the page
# in web/: each runs in a Web Worker, its memory a SharedArrayBuffer the page
# reads the surface from. Linking with -pthread is what makes that memory
# shared; the code is compiled without it, as the single thread it is, so
# that the surface's relaxed atomic stores stay plain stores (wasm has only
# sequentially consistent atomics, which cost the point walk three times its
# time), and the linker is told not to refuse such objects for shared memory.
# Only walk/walk_threads.cpp, the pool a split walk runs its stretches on,
# is compiled with -pthread (walk/CMakeLists.txt): its threads are
# Emscripten's pthreads, Web Workers started by the program's own worker.
# Their pool is made and loaded before main runs (PTHREAD_POOL_SIZE, from the
# thread count the page asks for, web/console.js), since main never yields to
# its worker's event loop, which a worker started later needs for loading;
# a thread beyond the pool is an error, not a hang (PTHREAD_POOL_SIZE_STRICT).
# The memory starts at 32 MB and grows, up to 256 MB, with the split walk's
# records (a few MB a thread for the lines); a thread's stack is small, its
# tasks keeping their records on the heap. Growing is slow only for the
# JavaScript side's accesses to the memory, which are few (the console).
# The web build has no packages, and its tests are the browser cases
# (tests/web); of the benchmarks only walk_speed.
if(EMSCRIPTEN)
  set(CHAOS_OS_SOURCE os_web.cpp)
  set(CHAOS_WINDOW_BACKEND graph_web)
  add_link_options(-pthread -Wl,--no-check-features -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=1
                   -sUSE_OFFSET_CONVERTER=1 -sDEFAULT_PTHREAD_STACK_SIZE=262144 -sALLOW_MEMORY_GROWTH=1
                   -sMAXIMUM_MEMORY=268435456 -Wno-pthreads-mem-growth)
  # The console (--pre-js) reads the control block's layout from constants.js
  # (cmake/shared_constants.cmake), put in front of it.
  set(CHAOS_PROGRAM_LINK_OPTIONS -sENVIRONMENT=worker
                                 "--pre-js=${CMAKE_BINARY_DIR}/generated/site/constants.js"
                                 "--pre-js=${CMAKE_SOURCE_DIR}/web/console.js"
                                 -sPTHREAD_POOL_SIZE=ChaosLink.walkWorkers -sPTHREAD_POOL_SIZE_STRICT=2)
  set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
  set(CHAOS_PROGRAM_NAME_SOURCE program_name_web.cpp)
elseif(WIN32)
  # A native Win32 window drawn with GDI; the console through the Windows API.
  set(CHAOS_OS_SOURCE os_win32.cpp)
  set(CHAOS_WINDOW_BACKEND graph_win32)
  set(CHAOS_PROGRAM_LINK_OPTIONS "")
  set(CHAOS_PROGRAM_NAME_SOURCE program_name_win32.cpp)
else()
  set(CHAOS_OS_SOURCE os_posix.cpp)
  set(CHAOS_WINDOW_BACKEND graph_linux)
  set(CHAOS_PROGRAM_LINK_OPTIONS "")
  # The name of the executable file, from /proc/self/exe.
  set(CHAOS_PROGRAM_NAME_SOURCE program_name_linux.cpp)
endif()

# The walks' vector kernels are x86-64 only; every other processor (the
# WebAssembly of Emscripten, which calls itself x86, among them) builds the
# portable block path alone. The x86-64 kernels carry their instruction sets
# as function attributes, so one binary runs on every x86-64 processor.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$" AND NOT EMSCRIPTEN)
  set(CHAOS_X86_64 ON)
else()
  set(CHAOS_X86_64 OFF)
endif()
# The processor's own files of `dir` for `target`: dir/NAME_x86_64.cpp with
# the vector kernels, or dir/NAME_other.cpp.
function(chaos_processor_sources target name)
  if(CHAOS_X86_64)
    target_sources(${target} PRIVATE ${name}_x86_64.cpp ${ARGN})
    # 64-bit Windows keeps the stack 16-byte aligned, and GCC would spill
    # 32- and 64-byte vectors there with aligned moves.
    if(MINGW)
      set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wa,-muse-unaligned-vector-move")
    endif()
  else()
    target_sources(${target} PRIVATE ${name}_other.cpp)
  endif()
endfunction()
