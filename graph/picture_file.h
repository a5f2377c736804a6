// picture_file.h: the surface saved as a PNG file, for the window backends'
// save key.
//
// SavePicture may run on a backend's own thread: it reads the surface with
// relaxed atomic loads, as the window does, and touches nothing else of the
// graphics library. It never overwrites a file and never ends the program.
#pragma once

#include <string>

namespace graph {

// Writes the surface as an RGB PNG file "PROGRAM-NNN.png" in the current
// directory, each surface pixel a square of `scale` by `scale` pixels
// (1..kMostScale; 1: 640 x 480, 2: 1280 x 960) in its exact palette colour,
// NNN the lowest number from 001 up that names no file yet (and no symbolic
// link, dangling or not). The file is written through the one descriptor
// that created it, so whatever is put under its name meanwhile is never
// opened. Returns true with the file's name in `file`, or false with a
// short reason in `error`: the path of the file it tried, ": " and the
// system's error text ("/home/me/PROGRAM-001.png: Permission denied"), or
// "all names are taken" when 001 to 999 all are; a file it created for a
// picture it could not write is removed again.
bool SavePicture(const char* program, int scale, std::string& file, std::string& error);

// The largest scale a picture is saved at; a larger one is taken as this.
constexpr int kMostScale = 8;

}  // namespace graph
