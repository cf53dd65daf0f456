/*
 * Gives tests a folder of their own, whole-file reading and writing, picture making and reading
 * through gdk-pixbuf, and a way to run shell commands. Pictures and PNG chunks are returned as
 * byte strings, so they can go to writeFile or decodePng directly. Failing to write or encode
 * throws, while decodePng and runCommand show failure in their result, so callers have to look at
 * it.
 */
#include "support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "md/writers/zip.h"

namespace writers_test {

Scratch::Scratch() {
  static std::atomic<int> counter{0};
  // The process id separates programs running at once and the counter separates folders within
  // one: process 812 gets 812-0, then 812-1.
  path = fs::temp_directory_path() /
         ("tessuro-writers-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Process ids come round again, so a folder left by an earlier run is cleared first.
  fs::remove_all(path);
  fs::create_directories(path);
}

Scratch::~Scratch() {
  // With an error code remove_all reports filesystem errors there instead of throwing out of a
  // destructor.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, since writing to a stream in error does nothing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string encodePicture(int width, int height, const std::vector<Rgba>& pixels, const char* format, bool alpha) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so each starts at y * stride. The source has no padding: at width 20,
    // pixel (3, 2) is index 43.
    guchar* p = data + y * stride;
    for (int x = 0; x < width; ++x) {
      const Rgba& c = pixels[static_cast<std::size_t>(y * width + x)];
      *p++ = c.r;
      *p++ = c.g;
      *p++ = c.b;
      if (alpha) *p++ = c.a;
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!ok) throw std::runtime_error(std::string("cannot encode ") + format);
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

std::string solidPng(int width, int height, Rgba colour, bool alpha) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  // The fill value is 0xRRGGBBAA, so {1, 2, 3, 255} becomes 0x010203FF.
  gdk_pixbuf_fill(pixbuf, static_cast<guint32>(colour.r) << 24 | static_cast<guint32>(colour.g) << 16 |
                              static_cast<guint32>(colour.b) << 8 | colour.a);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!ok) throw std::runtime_error("cannot encode png");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

Decoded decodePng(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // Stays 0 x 0 without pixels when the data cannot be decoded.
  Decoded decoded;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns this pixbuf, so the pixels are copied before the loader is released.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    decoded.width = gdk_pixbuf_get_width(pixbuf);
    decoded.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < decoded.height; ++y) {
      for (int x = 0; x < decoded.width; ++x) {
        const guchar* p = data + y * stride + x * channels;
        decoded.pixels.push_back({p[0], p[1], p[2], channels == 4 ? p[3] : std::uint8_t{255}});
      }
    }
  }
  g_object_unref(loader);
  return decoded;
}

std::string bigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 8) & 0xFF),
          static_cast<char>(value & 0xFF)};
}

std::string pngChunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  // The length counts the data alone, while the CRC covers type and data.
  return bigEndian32(static_cast<std::uint32_t>(data.size())) + body + bigEndian32(md::crc32(body));
}

int runCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  std::size_t got = 0;
  // Reads to the end even when the output is not wanted, so the command never blocks on a full
  // pipe.
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output != nullptr) output->append(buffer, got);
  }
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const char* name) { return runCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

}  // namespace writers_test
