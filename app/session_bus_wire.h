// The little of the D-Bus wire protocol the launcher speaks to hand a document to the running
// Tessuro: the session bus's address, the messages it sends and the replies it waits for. No
// input or output here; app/running_instance.cpp moves the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// A local socket the bus listens on: a file, or a name in the abstract namespace.
struct SocketAddress {
  std::string name;
  bool abstract = false;
};

// The first "unix:path=" or "unix:abstract=" of a bus address list ("a;b", values
// percent-escaped). Nothing when it names no such socket ("disabled:", "tcp:…", "autolaunch:").
std::optional<SocketAddress> localSocket(std::string_view addresses);

// "AUTH EXTERNAL <uid as hexadecimal digits of its decimal text>\r\n", after the NUL byte every
// client starts with.
std::string authRequest(unsigned uid);

// The arguments a call carries, as org.freedesktop.DBus.Hello, org.freedesktop.Application.Open
// and .Activate take them.
enum class Body {
  None,            // ()
  Platform,        // (a{sv}), empty
  UrisAndPlatform  // (asa{sv}): uris, then an empty a{sv}
};

struct MethodCall {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  Body body = Body::None;
  std::vector<std::string> uris;
  bool noAutoStart = false;  // nothing is started to answer it
};

// The whole message, little-endian.
std::string encode(const MethodCall& call, std::uint32_t serial);

inline constexpr std::size_t kFixedHeader = 16;

// A message's total size in bytes, once its first 16 bytes are there; nothing when they are not
// a D-Bus message header.
std::optional<std::size_t> messageSize(std::string_view start);

enum class MessageType : std::uint8_t { Invalid = 0, Call = 1, Return = 2, Error = 3, Signal = 4 };

struct Received {
  MessageType type = MessageType::Invalid;
  std::uint32_t replySerial = 0;  // the call it answers (0: none)
};

// The type of a whole message and, for a reply, the serial of the call it answers; nothing when
// its header is malformed.
std::optional<Received> readHeader(std::string_view message);

}  // namespace wire
