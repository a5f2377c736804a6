// picture_file.cpp: the surface as a PNG file, through stb_image_write.

#include "graph/picture_file.h"

#include <fcntl.h>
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

namespace graph {
namespace {

constexpr int kMostPictures = 999;

struct Output {
  std::FILE* file;
  bool failed;
};

void WriteChunk(void* context, void* data, int size) {
  Output& out = *static_cast<Output*>(context);
  if (!out.failed && std::fwrite(data, 1, size_t(size), out.file) != size_t(size)) out.failed = true;
}

// Claims the first free name: the file is created exclusively, so a name
// another program or an earlier save took is never reused.
bool ClaimName(const char* program, std::string& file, std::string& error) {
  for (int n = 1; n <= kMostPictures; ++n) {
    char name[256];
    std::snprintf(name, sizeof name, "%s-%03d.png", program, n);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      file = name;
      return true;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  error = "all names are taken";
  return false;
}

}  // namespace

void SnapshotRgb(unsigned char* rgb) {
  for (int p = 0; p < kWidth * kHeight; ++p) {
    const uint32_t c = kPalette[surface.pixel[p].load(std::memory_order_relaxed) & 15];
    rgb[3 * p] = uint8_t(c >> 16);
    rgb[3 * p + 1] = uint8_t(c >> 8);
    rgb[3 * p + 2] = uint8_t(c);
  }
}

bool SavePicture(const char* program, std::string& file, std::string& error) {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  SnapshotRgb(rgb.data());
  if (!ClaimName(program, file, error)) return false;
  Output out = {std::fopen(file.c_str(), "wb"), false};
  if (!out.file) {
    error = std::strerror(errno);
    std::remove(file.c_str());
    return false;
  }
  const bool encoded =
      stbi_write_png_to_func(WriteChunk, &out, kWidth, kHeight, 3, rgb.data(), kWidth * 3) != 0;
  const bool closed = std::fclose(out.file) == 0;
  if (encoded && closed && !out.failed) return true;
  error = encoded ? std::strerror(errno) : "the picture could not be encoded";
  std::remove(file.c_str());
  return false;
}

}  // namespace graph
