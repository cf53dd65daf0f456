#include "md/writers/zip.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <zlib.h>

namespace md {
namespace {

// Eight tables so that eight bytes are folded per step; the first is the classic
// byte-at-a-time table. Built once, on first use.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

const CrcTables& crcTables() {
  static const CrcTables tables = [] {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
      for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
  }();
  return tables;
}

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

// Continues a CRC-32 whose register (before the final inversion) is c.
std::uint32_t crcUpdate(std::uint32_t c, std::string_view bytes) {
  const CrcTables& t = crcTables();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
        t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) { return crcUpdate(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu; }

// The pieces as one raw deflate stream (no zlib header, as ZIP wants); empty when it would not
// be smaller than the pieces themselves.
std::string deflated(std::initializer_list<std::string_view> pieces, std::uint64_t size) {
  z_stream z{};
  // Level 3: within a few percent of the default level on XML, at twice its speed.
  if (deflateInit2(&z, 3, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string packed(deflateBound(&z, static_cast<uLong>(size)), '\0');
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  int status = Z_OK;
  const std::string_view* last = pieces.end() - 1;
  for (const std::string_view* piece = pieces.begin(); piece != pieces.end() && status == Z_OK; ++piece) {
    if (piece->empty() && piece != last) continue;  // deflate reports an empty step as an error
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece->data()));
    z.avail_in = static_cast<uInt>(piece->size());
    status = ::deflate(&z, piece == last ? Z_FINISH : Z_NO_FLUSH);
  }
  const bool done = status == Z_STREAM_END;
  packed.resize(z.total_out);
  deflateEnd(&z);
  if (!done || packed.size() >= size) return {};
  return packed;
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
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::string_view piece : pieces) crc = crcUpdate(crc, piece);
  const std::string packed = deflate && size > 0 && pieces.size() > 0 ? deflated(pieces, size) : std::string();
  const bool compressed = !packed.empty();
  const auto stored = static_cast<std::uint32_t>(compressed ? packed.size() : size);
  Entry entry{std::string(name), crc ^ 0xFFFFFFFFu, static_cast<std::uint32_t>(size), stored,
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
