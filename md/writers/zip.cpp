#include "md/writers/zip.h"

#include <algorithm>
#include <stdexcept>

#include <libdeflate.h>

namespace md {
namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
constexpr std::size_t kMaxEntries = 0xFFFF;

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) { return libdeflate_crc32(0, bytes.data(), bytes.size()); }

void Zip::Compressor::operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }

// The data as one raw deflate stream (no zlib header, as ZIP wants); empty when it would not
// be smaller than the data itself.
std::string Zip::deflated(std::string_view data) {
  // Level 1, chosen by measurement on Word packages' XML: half the time of zlib's level 3, as
  // small on prose; parts dense with formulas come out a quarter larger (level 4 would keep
  // them smaller than zlib's at three quarters of its time).
  if (!compressor_) compressor_.reset(libdeflate_alloc_compressor(1));
  if (!compressor_) return {};
  // Room for one byte less than the data: a stream that does not fit is not smaller, and the
  // compressor then answers 0. The room is left unwritten (a string's would be zeroed first,
  // as much again as the compressing on a large part).
  const std::unique_ptr<char[]> room(new char[data.size() - 1]);
  const std::size_t size = libdeflate_deflate_compress(compressor_.get(), data.data(), data.size(), room.get(), data.size() - 1);
  return std::string(room.get(), size);
}

void Zip::add(std::string_view name, std::string_view data) { add(name, {data}); }

void Zip::add(std::string_view name, std::initializer_list<std::string_view> pieces) {
  std::uint64_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  // Every offset and size of the format is 32 bits wide and the entry count 16: an entry
  // that would not fit is refused instead of writing an archive that cannot be read.
  if (size >= kLimit || out.size() >= kLimit || out.size() + 30 + name.size() + size >= kLimit || entries.size() >= kMaxEntries) {
    throw std::runtime_error("El documento es demasiado grande para DOCX.");
  }
  std::uint32_t crc = 0;
  for (const std::string_view piece : pieces) crc = libdeflate_crc32(crc, piece.data(), piece.size());
  std::string packed;
  if (deflate && size > 0) {
    // The compressor takes the data whole: pieces are joined first (only small parts come in pieces).
    std::string joined;
    if (pieces.size() > 1) {
      joined.reserve(size);
      for (const std::string_view piece : pieces) joined += piece;
    }
    packed = deflated(pieces.size() > 1 ? std::string_view(joined) : *pieces.begin());
  }
  const bool compressed = !packed.empty();
  const auto stored = static_cast<std::uint32_t>(compressed ? packed.size() : size);
  Entry entry{std::string(name), crc, static_cast<std::uint32_t>(size), stored,
              static_cast<std::uint16_t>(compressed ? 8 : 0), static_cast<std::uint32_t>(out.size())};
  const std::size_t needed = out.size() + 30 + name.size() + stored;
  if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));
  put32(out, 0x04034B50);
  put16(out, 20);      // version needed to extract
  put16(out, 0x0800);  // names are UTF-8
  put16(out, entry.method);
  put16(out, 0);       // time
  put16(out, 0x0021);  // 1 January 1980
  put32(out, entry.crc);
  put32(out, entry.packed);
  put32(out, entry.size);
  put16(out, static_cast<std::uint32_t>(name.size() & 0xFFFF));
  put16(out, 0);  // no extra field
  out += name;
  if (compressed) {
    out += packed;
  } else {
    for (const std::string_view piece : pieces) out += piece;
  }
  entries.push_back(std::move(entry));
}

std::string Zip::finish() {
  const auto directory = static_cast<std::uint32_t>(out.size());
  for (const Entry& entry : entries) {
    put32(out, 0x02014B50);
    put16(out, 20);  // made by
    put16(out, 20);  // needed to extract
    put16(out, 0x0800);
    put16(out, entry.method);
    put16(out, 0);
    put16(out, 0x0021);
    put32(out, entry.crc);
    put32(out, entry.packed);
    put32(out, entry.size);
    put16(out, static_cast<std::uint32_t>(entry.name.size() & 0xFFFF));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk number start
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, entry.offset);
    out += entry.name;
  }
  const auto count = static_cast<std::uint32_t>(entries.size() & 0xFFFF);
  const auto size = static_cast<std::uint32_t>(out.size() - directory);
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, size);
  put32(out, directory);
  put16(out, 0);
  return std::move(out);
}

}  // namespace md
