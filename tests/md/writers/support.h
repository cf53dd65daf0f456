// Helpers shared by the writers' tests: a scratch folder, pictures made and read back, and
// running the programs that check what the writers produce.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace writers_test {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
struct Scratch {
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path path;
};

inline bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

void writeFile(const fs::path& path, std::string_view bytes);
std::string readFile(const fs::path& path);

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// A picture of width x height pixels given row by row, encoded by gdk-pixbuf ("png", "bmp",
// "jpeg", "tiff"); alpha false drops the alpha channel.
std::string encodePicture(int width, int height, const std::vector<Rgba>& pixels, const char* format, bool alpha = true);
std::string solidPng(int width, int height, Rgba colour, bool alpha = true);

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row by row; alpha 255 where the file has none
};
Decoded decodePng(std::string_view png);

// A PNG chunk with its length and CRC.
std::string pngChunk(std::string_view type, std::string_view data);
std::string bigEndian32(std::uint32_t value);

// Runs a shell command; returns its exit status and collects its standard output.
int runCommand(const std::string& command, std::string* output = nullptr);
bool haveProgram(const char* name);

}  // namespace writers_test
