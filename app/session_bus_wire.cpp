/*
 * Turns method calls into D-Bus bytes and reads back only as much of a reply as is needed to match
 * it to its call. Writer appends values with the protocol's padding; Reader steps over the same
 * layout and reports when the bytes run out. A sender picks a socket with localSocket, sends
 * authRequest, then messages from encode. A receiver asks messageSize how many bytes to collect
 * and passes the whole message to readHeader. Nothing is kept between calls.
 */
#include "app/session_bus_wire.h"

#include <cstdio>

#include "base/percent.h"

namespace wire {

namespace {

// Header field codes and the one message flag used.
constexpr std::uint8_t kPath = 1, kInterface = 2, kMember = 3, kReplySerial = 5, kDestination = 6, kSignature = 8;
constexpr std::uint8_t kNoAutoStart = 0x2;
// No message is longer (the protocol's own limit).
constexpr std::size_t kMaxMessage = 128u << 20;

class Writer {
public:
  std::string bytes;

  // Padding counts from the start of this Writer's own bytes, so a part built separately must
  // later be placed at a multiple of 8.
  void align(std::size_t boundary) {
    while (bytes.size() % boundary) bytes.push_back('\0');
  }
  void byte(std::uint8_t value) { bytes.push_back(static_cast<char>(value)); }
  void u32(std::uint32_t value) {
    align(4);
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
  }
  // Overwrites four bytes that must already be there; it neither aligns nor grows the buffer.
  void patchU32(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
  void string(std::string_view text) {  // also an object path
    u32(static_cast<std::uint32_t>(text.size()));
    bytes.append(text);
    byte(0);
  }
  void signature(std::string_view text) {
    byte(static_cast<std::uint8_t>(text.size()));
    bytes.append(text);
    byte(0);
  }
  // An array's length, to be patched by endArray; the padding to its elements' alignment is
  // written even when it stays empty, and is not counted.
  struct Array {
    std::size_t lengthAt;
    std::size_t elementsAt;
  };
  // The length's place is taken after u32 has written it, because u32 may pad first. In a message
  // header the length lands at 12 and the elements start at 16.
  Array beginArray(std::size_t elementAlignment) {
    u32(0);
    const std::size_t lengthAt = bytes.size() - 4;
    align(elementAlignment);
    return {lengthAt, bytes.size()};
  }
  void endArray(Array array) { patchU32(array.lengthAt, static_cast<std::uint32_t>(bytes.size() - array.elementsAt)); }
  // One header field is a struct on an 8-byte boundary: its code, then a variant made of a type
  // signature and the value. A signature value has a one-byte length, strings and paths a
  // four-byte one.
  void field(std::uint8_t code, const char* type, std::string_view value) {
    align(8);
    byte(code);
    signature(type);
    if (*type == 'g') signature(value);
    else string(value);
  }
};

class Reader {
public:
  Reader(std::string_view bytes, bool little) : bytes_(bytes), little_(little) {}

  // Rounds up, so 13 becomes 16 for a boundary of 8. The position may pass the end; the false
  // result tells the caller to stop.
  bool align(std::size_t boundary) {
    at_ = (at_ + boundary - 1) / boundary * boundary;
    return at_ <= bytes_.size();
  }
  std::optional<std::uint8_t> byte() {
    if (at_ + 1 > bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::optional<std::uint32_t> u32() {
    if (!align(4) || at_ + 4 > bytes_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      // The loop goes from the lowest byte up: in a big-endian message that is the last of the
      // four.
      const auto b = static_cast<std::uint8_t>(bytes_[at_ + (little_ ? i : 3 - i)]);
      value |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    at_ += 4;
    return value;
  }
  bool skip(std::size_t count) {
    if (at_ + count > bytes_.size()) return false;
    at_ += count;
    return true;
  }
  std::size_t at() const { return at_; }

private:
  std::string_view bytes_;
  bool little_;
  std::size_t at_ = 0;
};

// The four bytes are cut out first, so the Reader's alignment starts at zero. The caller must have
// checked that the 16 fixed bytes are present.
std::optional<std::uint32_t> headerU32(std::string_view start, std::size_t at) {
  Reader reader(start.substr(at, 4), start[0] == 'l');
  return reader.u32();
}

}  // namespace

std::optional<SocketAddress> localSocket(std::string_view addresses) {
  while (!addresses.empty()) {
    const std::size_t end = addresses.find(';');
    std::string_view address = addresses.substr(0, end);
    // The list advances before the address is judged, so every continue moves on to the next one.
    addresses = end == std::string_view::npos ? std::string_view() : addresses.substr(end + 1);
    if (!address.starts_with("unix:")) continue;
    std::string_view keys = address.substr(5);
    while (!keys.empty()) {
      const std::size_t comma = keys.find(',');
      const std::string_view pair = keys.substr(0, comma);
      keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
      for (const auto& [key, abstract] : {std::pair{std::string_view("path="), false}, {"abstract=", true}}) {
        if (!pair.starts_with(key)) continue;
        const auto name = base::percentDecode(pair.substr(key.size()), base::PercentBytes::Bytes);
        // An empty or undecodable value doesn't end the search: later keys and addresses still get
        // their turn.
        if (name && !name->empty()) return SocketAddress{*name, abstract};
      }
    }
  }
  return std::nullopt;
}

std::string authRequest(unsigned uid) {
  // The explicit length keeps the leading NUL, at which a plain C string would end. User id 1000
  // is sent as "31303030".
  std::string request("\0AUTH EXTERNAL ", 15);
  for (char digit : std::to_string(uid)) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(digit));
    request += hex;
  }
  return request + "\r\n";
}

std::string encode(const MethodCall& call, std::uint32_t serial) {
  const char* signature = call.body == Body::None ? "" : call.body == Body::Platform ? "a{sv}" : "asa{sv}";
  // The body is built first because the header states its length.
  Writer body;
  if (call.body == Body::UrisAndPlatform) {
    const Writer::Array uris = body.beginArray(4);
    for (const std::string& uri : call.uris) body.string(uri);
    body.endArray(uris);
  }
  // Even without entries the array takes its length and the padding to 8: eight zero bytes for an
  // Activate call.
  if (call.body != Body::None) body.endArray(body.beginArray(8));  // no platform data

  Writer message;
  message.byte('l');
  message.byte(1);  // a method call
  message.byte(call.noAutoStart ? kNoAutoStart : 0);
  message.byte(1);  // protocol version
  message.u32(static_cast<std::uint32_t>(body.bytes.size()));
  message.u32(serial);
  const Writer::Array fields = message.beginArray(8);
  message.field(kPath, "o", call.path);
  message.field(kInterface, "s", call.interface);
  message.field(kMember, "s", call.member);
  message.field(kDestination, "s", call.destination);
  if (*signature) message.field(kSignature, "g", signature);
  // The length is closed before the final padding, which it must not count. That padding puts the
  // body on a multiple of 8, so the alignment inside it holds.
  message.endArray(fields);
  message.align(8);
  return message.bytes + body.bytes;
}

std::optional<std::size_t> messageSize(std::string_view start) {
  if (start.size() < kFixedHeader || (start[0] != 'l' && start[0] != 'B') || start[3] != 1) return std::nullopt;
  const auto body = headerU32(start, 4);
  const auto fields = headerU32(start, 12);
  if (!body || !fields || *body > kMaxMessage || *fields > kMaxMessage) return std::nullopt;
  // The fields are padded to 8 before the body: 109 bytes of fields and 8 of body give 128 + 8 =
  // 136. Both lengths were bounded above, so the sum can't wrap.
  const std::size_t size = (kFixedHeader + *fields + 7) / 8 * 8 + *body;
  if (size > kMaxMessage) return std::nullopt;
  return size;
}

std::optional<Received> readHeader(std::string_view message) {
  const auto size = messageSize(message);
  if (!size || message.size() < *size) return std::nullopt;
  Received received;
  const auto type = static_cast<std::uint8_t>(message[1]);
  if (type < 1 || type > 4) return std::nullopt;
  received.type = static_cast<MessageType>(type);
  // Safe to dereference, since messageSize has already read this same length.
  const std::size_t fieldsEnd = kFixedHeader + *headerU32(message, 12);
  // The view starts at the message's first byte, not at the fields, so that alignment is counted
  // as the sender counted it.
  Reader reader(message.substr(0, fieldsEnd), message[0] == 'l');
  reader.skip(kFixedHeader);
  while (reader.at() < fieldsEnd) {
    if (!reader.align(8)) return std::nullopt;
    const auto code = reader.byte();
    const auto typeLength = reader.byte();
    if (!code || typeLength != 1) return std::nullopt;  // every header field holds one basic value
    const auto valueType = reader.byte();
    if (!valueType || !reader.skip(1)) return std::nullopt;
    // Each value has to be stepped over to reach the next field, so an unlisted type makes the
    // whole header unreadable.
    switch (*valueType) {
      case 'u': {
        const auto value = reader.u32();
        if (!value) return std::nullopt;
        if (*code == kReplySerial) received.replySerial = *value;
        break;
      }
      case 's':
      case 'o': {
        const auto length = reader.u32();
        if (!length || !reader.skip(static_cast<std::size_t>(*length) + 1)) return std::nullopt;
        break;
      }
      case 'g': {
        const auto length = reader.byte();
        if (!length || !reader.skip(static_cast<std::size_t>(*length) + 1)) return std::nullopt;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return received;
}

}  // namespace wire
