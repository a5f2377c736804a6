// picture_file.h: the surface saved as a PNG file, for the window backends'
// save key.
//
// SavePicture may run on a backend's own thread: it reads the surface with
// relaxed atomic loads, as the window does, and touches nothing else of the
// graphics library. It never overwrites a file and never ends the program.
#pragma once

#include <string>

namespace graph {

// The surface as it is now, 640 x 480 pixels of 0xRRGGBB, row by row, each
// palette index shown as its colour.
void SnapshotRgb(unsigned char* rgb);  // 640 * 480 * 3 bytes

// Writes the surface as an RGB PNG file "PROGRAM-NNN.png" in the current
// directory, NNN the lowest number from 001 up that names no file yet.
// Returns true with the file's name in `file`, or false with a short reason
// (the system's error text) in `error`.
bool SavePicture(const char* program, std::string& file, std::string& error);

}  // namespace graph
