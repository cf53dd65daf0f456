// A minimal ZIP writer: stored or deflated entries with CRC-32, fixed time stamps and UTF-8
// names.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_compressor;

namespace md {

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320); the empty input gives 0.
std::uint32_t crc32(std::string_view bytes);

class Zip {
public:
  struct Entry {
    std::string name;          // UTF-8
    std::uint32_t crc = 0;
    std::uint32_t size = 0;    // uncompressed
    std::uint32_t packed = 0;  // bytes in the archive; equal to size when stored
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t offset = 0;  // of the local header in out
  };

  std::string out;  // local headers and data so far
  std::vector<Entry> entries;
  // Entries are deflated (libdeflate) when that makes them smaller, otherwise stored.
  bool deflate = false;

  // Appends one entry. Throws std::runtime_error("El documento es demasiado grande
  // para DOCX.") before writing anything when the data or the archive reaches 4 GiB.
  void add(std::string_view name, std::string_view data);
  // The same for data given in consecutive pieces, one entry without joining them.
  void add(std::string_view name, std::initializer_list<std::string_view> pieces);

  // Appends the central directory and the end record and hands the archive over.
  std::string finish();

private:
  struct Compressor {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::string deflated(std::string_view data);
  std::unique_ptr<libdeflate_compressor, Compressor> compressor_;  // made on the first deflated entry
};

}  // namespace md
