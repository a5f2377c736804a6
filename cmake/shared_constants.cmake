# shared_constants.cmake, included by the top-level CMakeLists.txt: what the
# C++ programs and the web page both know, written once here. Every build
# gets it as a C++ header, generated/shared_constants.h in the build folder
# (namespace shared); the web build also as two scripts for the page's
# folder, in generated/site/: constants.mjs, a module (page.js, the browser
# tests), and constants.js, a classic script that sets ChaosConstants (the
# service worker, and each program's console, web/console.js, which
# Emscripten puts in front of the program). Both scripts hold the same
# object, with the programs' list (cmake/programs.cmake) besides.

# The drawing surface, in pixels.
set(CHAOS_SURFACE_WIDTH 640)
set(CHAOS_SURFACE_HEIGHT 480)
# The 16 palette colours as RRGGBB, by palette entry: the standard BGI colours.
set(CHAOS_PALETTE
    000000 0000A8 00A800 00A8A8 A80000 A800A8 A85400 A8A8A8
    545454 5454FC 54FC54 54FCFC FC5454 FC54FC FCFC54 FCFCFC)
# The most threads a walk runs on, whatever is asked for, and the most it
# takes by default on a machine with more cores.
set(CHAOS_MOST_WALK_THREADS 64)
set(CHAOS_DEFAULT_WALK_THREADS_CAP 16)
# The page's control block, an Int32Array both the page and the program's
# worker hold: its slots in order from 0 (what each means is in
# web/console.js) and its size in slots; and the ring of typed input, in
# bytes (a power of two).
set(CHAOS_CONTROL_SLOTS HEAD TAIL ENDED SIGNAL READING MORE FRAMES WRITTEN PACE_HEAD PACE_TAIL IDLE)
set(CHAOS_CONTROL_INTS 32)
set(CHAOS_RING_BYTES 65536)
# The control block's queue of pace commands, the page's to the program:
# its first slot and its length (a power of two), after the named slots.
set(CHAOS_PACE_QUEUE_AT 16)
set(CHAOS_PACE_QUEUE 16)
# The pace keys, in the order of graph::PaceKey (graph/window.h), which the
# queue carries as KEY * 16 + LEVEL; and the pace's jumps a second by level
# (walk/pace.h), level 0 as fast as it can.
set(CHAOS_PACE_KEYS Level Slower Faster Pause Step)
set(CHAOS_PACE_RATES 0 10 30 100 300 1000 3000 10000 30000 100000)
# The palette entry the marker of the slow paces is drawn in, over the
# picture (the window's and the page's).
set(CHAOS_MARKER_COLOUR 13)

# chaos_shared_constants(): writes the header, and in the web build the two
# scripts; a file whose text is the same is left as it is.
function(chaos_shared_constants)
  list(LENGTH CHAOS_CONTROL_SLOTS slots)
  math(EXPR used "${CHAOS_PACE_QUEUE_AT} + ${CHAOS_PACE_QUEUE}")
  if(slots GREATER CHAOS_PACE_QUEUE_AT OR used GREATER CHAOS_CONTROL_INTS)
    message(FATAL_ERROR "the control block's ${CHAOS_CONTROL_INTS} slots do not hold its layout")
  endif()
  list(JOIN CHAOS_PACE_RATES ", " rates)
  set(cpp_keys "")
  set(js_keys "")
  set(key 0)
  foreach(name ${CHAOS_PACE_KEYS})
    string(APPEND cpp_keys "constexpr int kPaceKey${name} = ${key};\n")
    list(APPEND js_keys "${name}: ${key}")
    math(EXPR key "${key} + 1")
  endforeach()
  list(JOIN js_keys ", " js_keys)
  set(cpp_palette "")
  set(js_palette "")
  foreach(colour ${CHAOS_PALETTE})
    string(TOLOWER ${colour} colour)
    list(APPEND cpp_palette "0x${colour}")
    list(APPEND js_palette "0x${colour}")
  endforeach()
  list(JOIN cpp_palette ", " cpp_palette)
  list(JOIN js_palette ", " js_palette)

  set(made "made by CMake from cmake/shared_constants.cmake: edit that file, not this one")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/shared_constants.h @ONLY CONTENT
"// shared_constants.h: what the programs share with the web page, @made@.
#pragma once

#include <cstdint>

namespace shared {

constexpr int kSurfaceWidth = @CHAOS_SURFACE_WIDTH@;    // pixels
constexpr int kSurfaceHeight = @CHAOS_SURFACE_HEIGHT@;  // pixels
// The palette as 0xRRGGBB, by palette entry.
constexpr uint32_t kPalette[16] = {@cpp_palette@};
constexpr int kMostWalkThreads = @CHAOS_MOST_WALK_THREADS@;
constexpr int kDefaultWalkThreadsCap = @CHAOS_DEFAULT_WALK_THREADS_CAP@;
// The pace: jumps a second by level, and the keys' numbers in the page's
// queue of pace commands.
constexpr int32_t kPaceRates[] = {@rates@};
constexpr uint8_t kMarkerColor = @CHAOS_MARKER_COLOUR@;  // palette entry
@cpp_keys@
}  // namespace shared
")
  if(NOT EMSCRIPTEN)
    return()
  endif()

  set(programs "")
  foreach(program ${CHAOS_PROGRAMS})
    list(APPEND programs "'${program}'")
  endforeach()
  list(JOIN programs ", " programs)
  set(control "")
  set(slot 0)
  foreach(name ${CHAOS_CONTROL_SLOTS})
    list(APPEND control "${name}: ${slot}")
    math(EXPR slot "${slot} + 1")
  endforeach()
  list(JOIN control ", " control)
  string(CONFIGURE
"{
  programs: [@programs@],
  surfaceWidth: @CHAOS_SURFACE_WIDTH@,
  surfaceHeight: @CHAOS_SURFACE_HEIGHT@,
  palette: [@js_palette@],
  mostWalkThreads: @CHAOS_MOST_WALK_THREADS@,
  defaultWalkThreadsCap: @CHAOS_DEFAULT_WALK_THREADS_CAP@,
  control: {@control@},
  controlInts: @CHAOS_CONTROL_INTS@,
  ringBytes: @CHAOS_RING_BYTES@,
  paceQueueAt: @CHAOS_PACE_QUEUE_AT@,
  paceQueue: @CHAOS_PACE_QUEUE@,
  paceKeys: {@js_keys@},
  paceRates: [@rates@],
  markerColour: @CHAOS_MARKER_COLOUR@,
}" body @ONLY)
  set(site ${CMAKE_BINARY_DIR}/generated/site)
  file(CONFIGURE OUTPUT ${site}/constants.mjs @ONLY CONTENT
"// constants.mjs: what the page shares with the programs, @made@.
export const ChaosConstants = Object.freeze(@body@);
")
  file(CONFIGURE OUTPUT ${site}/constants.js @ONLY CONTENT
"// constants.js: what the page shares with the programs, @made@.
var ChaosConstants = Object.freeze(@body@);
")
endfunction()
