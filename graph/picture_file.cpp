// picture_file.cpp: the surface as a PNG file, through stb_image_write.

#include "graph/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graph/surface.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

// Windows' C library turns "\n" into "\r\n" in a file opened without this
// flag; the other systems write bytes as they are and have no such flag.
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace graph {
namespace {

constexpr int kMostPictures = 999;

// Where the encoder's bytes go: the descriptor that reserved the name, and
// the first error a write met (0: none yet).
struct Output {
  int fd;
  int error;
};

void WriteChunk(void* context, void* data, int size) {
  Output& out = *static_cast<Output*>(context);
  const char* p = static_cast<const char*>(data);
  size_t left = size_t(size);
  while (out.error == 0 && left > 0) {
    const auto n = write(out.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.error = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= size_t(n);
  }
}

// `name` in the current directory, as the full path that tells the user
// which folder a save could not write to; the name alone when the
// directory has no path any more (it was removed). Windows' paths come
// with backslashes, and its root ("C:\\") ends in one.
std::string InCurrentDirectory(const std::string& name) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return name;
  std::string path = cwd;
  const char separator = path.find('\\') != std::string::npos ? '\\' : '/';
  if (path.empty() || path.back() != separator) path += separator;
  return path + name;
}

// Claims the first free name and returns the descriptor it was created with
// (-1 on failure, the reason in `error`). The file is created exclusively,
// which also refuses a symbolic link of that name, so a name another
// program or an earlier save took is never reused, and the picture is then
// written through this descriptor alone: nothing swapped in under the name
// afterwards is ever opened.
int ClaimName(const char* program, std::string& file, std::string& error) {
  for (int n = 1; n <= kMostPictures; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.png", n);
    const std::string name = std::string(program) + number;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0644);
    if (fd >= 0) {
      file = name;
      return fd;
    }
    if (errno != EEXIST) {
      const int reason = errno;
      error = InCurrentDirectory(name) + ": " + std::strerror(reason);
      return -1;
    }
  }
  error = "all names are taken";
  return -1;
}

// Removes the file a failed save created, unless its name has meanwhile
// been given to another file (`created`: what the descriptor had, when
// `known`).
void RemoveCreated(const std::string& file, bool known, const struct stat& created) {
  struct stat now;
  if (known && (stat(file.c_str(), &now) != 0 || now.st_dev != created.st_dev ||
                now.st_ino != created.st_ino)) {
    return;
  }
  unlink(file.c_str());
}

// The surface as it is now, each pixel a square of `scale` by `scale`, row
// by row, each palette index shown as its colour: (640 * scale) * (480 *
// scale) * 3 bytes. The surface is read once, a row at a time, so that the
// picture's squares all show the same moment of each row.
void SnapshotRgb(int scale, unsigned char* rgb) {
  const size_t row_bytes = size_t(kWidth) * scale * 3;
  for (int y = 0; y < kHeight; ++y) {
    unsigned char* row = rgb + size_t(y) * scale * row_bytes;
    unsigned char* out = row;
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c =
          kPalette[surface.pixel[y * kWidth + x].load(std::memory_order_relaxed) & 15];
      for (int r = 0; r < scale; ++r, out += 3) {
        out[0] = uint8_t(c >> 16);
        out[1] = uint8_t(c >> 8);
        out[2] = uint8_t(c);
      }
    }
    for (int r = 1; r < scale; ++r) std::memcpy(row + r * row_bytes, row, row_bytes);
  }
}

}  // namespace

bool SavePicture(const char* program, int scale, std::string& file, std::string& error) {
  if (scale < 1) scale = 1;
  if (scale > kMostScale) scale = kMostScale;
  const int width = kWidth * scale, height = kHeight * scale;
  std::vector<unsigned char> rgb(size_t(width) * height * 3);
  SnapshotRgb(scale, rgb.data());
  Output out = {ClaimName(program, file, error), 0};
  if (out.fd < 0) return false;
  struct stat created = {};
  const bool known = fstat(out.fd, &created) == 0;
  const bool encoded =
      stbi_write_png_to_func(WriteChunk, &out, width, height, 3, rgb.data(), width * 3) != 0;
  if (close(out.fd) != 0 && out.error == 0) out.error = errno;
  if (encoded && out.error == 0) return true;
  error = out.error != 0 ? InCurrentDirectory(file) + ": " + std::strerror(out.error)
                         : "the picture could not be encoded";
  RemoveCreated(file, known, created);
  return false;
}

}  // namespace graph
