// window_icon.h: the picture a program's window shows as its icon.
//
// Offers UseWindowIcon, through which a program hands over its icon, a PNG
// file's bytes linked into it (cmake/desktop.cmake makes the file that calls
// it before main), and WindowIcon, that icon's pixels for a window backend.
// Expects the bytes to live as long as the process, and UseWindowIcon to be
// called before the first window opens. Never fails: a program without an
// icon (a test's), or bytes that are no PNG, give no pixels, and the window
// keeps the window system's own icon.
#pragma once

#include <cstddef>
#include <cstdint>

namespace graph {

// Returns true, so that a static initializer can call it.
bool UseWindowIcon(const unsigned char* png, size_t size);

// The icon as RGBA, 8 bits a channel, rows top first, decoded at the first
// call and kept for the process; false when there is none. Backend thread
// only.
bool WindowIcon(const uint8_t*& rgba, int& width, int& height);

}  // namespace graph
