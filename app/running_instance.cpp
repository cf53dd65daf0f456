#include "app/running_instance.h"

#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/session_bus_wire.h"
#include "base/percent.h"
#include "shell/command_line.h"

namespace {

constexpr int kAnswerWithin = 5000;  // ms; a window busy reading a large file still answers

// The session bus as GIO finds it: the address the session gives, else the user's runtime
// folder. Any other kind of address (an X11 autolaunch, TCP) is left to the window program,
// whose GApplication speaks every kind.
std::optional<wire::SocketAddress> sessionBus() {
  if (const char* address = getenv("DBUS_SESSION_BUS_ADDRESS")) return wire::localSocket(address);
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  std::string path = std::string(runtime) + "/bus";
  if (access(path.c_str(), F_OK) != 0) return std::nullopt;
  return wire::SocketAddress{std::move(path), false};
}

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A connection to the bus, closed with it; every wait ends at one deadline.
class Connection {
public:
  explicit Connection(const wire::SocketAddress& address) : deadline_(monotonicMs() + kAnswerWithin) {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const std::size_t offset = address.abstract ? 1 : 0;  // an abstract name starts with a NUL
    if (address.name.size() + offset >= sizeof socketAddress.sun_path) return;
    std::memcpy(socketAddress.sun_path + offset, address.name.data(), address.name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + address.name.size() +
                                               (address.abstract ? 0 : 1));
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ >= 0 && ::connect(socket_, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) close();
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open() const { return socket_ >= 0; }

  bool send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The server's answer to the authentication: one line.
  std::optional<std::string> line() {
    for (;;) {
      if (const std::size_t end = buffer_.find("\r\n"); end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return text;
      }
      if (buffer_.size() > 4096 || !receive()) return std::nullopt;
    }
  }

  // The next whole message.
  std::optional<std::string> message() {
    for (;;) {
      if (buffer_.size() >= wire::kFixedHeader) {
        const auto size = wire::messageSize(buffer_);
        if (!size) return std::nullopt;
        if (buffer_.size() >= *size) {
          std::string message = buffer_.substr(0, *size);
          buffer_.erase(0, *size);
          return message;
        }
      }
      if (!receive()) return std::nullopt;
    }
  }

private:
  bool receive() {
    for (;;) {
      const long long left = deadline_ - monotonicMs();
      if (left <= 0) return false;
      pollfd wait{socket_, POLLIN, 0};
      const int ready = ::poll(&wait, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
  }
  void close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

  int socket_ = -1;
  long long deadline_;
  std::string buffer_;
};

// The document's file: URI, its path made absolute against this process's folder (the running
// Tessuro has another one).
std::optional<std::string> fileUri(const char* document) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(document, error);
  if (error) return std::nullopt;
  return "file://" + base::percentEncodePath(absolute.lexically_normal().native());
}

}  // namespace

bool handToRunningInstance(const char* document) {
  const auto address = sessionBus();
  if (!address) return false;
  wire::MethodCall call{kApplicationId, kApplicationPath, "org.freedesktop.Application", "Activate",
                        wire::Body::Platform, {}, true};
  if (document) {
    const auto uri = fileUri(document);
    if (!uri) return false;
    call.member = "Open";
    call.body = wire::Body::UrisAndPlatform;
    call.uris = {*uri};
  }
  Connection bus(*address);
  if (!bus.open() || !bus.send(wire::authRequest(getuid()))) return false;
  const auto accepted = bus.line();
  if (!accepted || !accepted->starts_with("OK ")) return false;
  const wire::MethodCall hello{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
                               wire::Body::None, {}, false};
  constexpr std::uint32_t kCall = 2;
  if (!bus.send("BEGIN\r\n" + wire::encode(hello, 1) + wire::encode(call, kCall))) return false;
  // The bus's answers to Hello and its signals come first; then the running Tessuro's answer,
  // or the bus's error when none runs.
  while (const auto message = bus.message()) {
    const auto received = wire::readHeader(*message);
    if (!received) return false;
    if (received->replySerial != kCall) continue;
    return received->type == wire::MessageType::Return;
  }
  return false;
}
