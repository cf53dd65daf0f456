// The launcher's D-Bus messages, read back by GIO's own implementation of the protocol, and
// GIO's replies read by the launcher.
#include "app/session_bus_wire.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Each row pairs an address list with the socket expected from it. A null name says localSocket
// must return nothing; the abstract flag tells a socket in Linux's abstract namespace from one
// that is a file.
TEST(SessionBusWire, FindsTheLocalSocketOfAnAddressList) {
  struct Case {
    const char* addresses;
    const char* name;  // null: none
    bool abstract;
  };
  // Addresses are separated by ';' and their key=value pairs by ','. The escaped row must be split
  // before it is decoded: %2C turns into a comma that belongs to the name. The tcp row shows that
  // an address of another kind is passed over and the next one used.
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", "/run/user/1000/bus", false},
      {"unix:abstract=/tmp/dbus-Zq3,guid=0123abcd", "/tmp/dbus-Zq3", true},
      {"unix:guid=0123abcd,path=/tmp/a%20b%2Cc", "/tmp/a b,c", false},
      {"tcp:host=localhost,port=4;unix:path=/tmp/second", "/tmp/second", false},
      {"autolaunch:", nullptr, false},
      {"disabled:", nullptr, false},
      {"unix:tmpdir=/tmp", nullptr, false},
      {"unix:path=", nullptr, false},
      {"unix:path=/tmp/a%00b", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addresses);
    const auto socket = wire::localSocket(c.addresses);
    // ASSERT rather than EXPECT: the checks below dereference the optional, so a missing socket
    // has to end the test here.
    ASSERT_EQ(socket.has_value(), c.name != nullptr);
    if (!socket) continue;
    EXPECT_EQ(socket->name, c.name);
    EXPECT_EQ(socket->abstract, c.abstract);
  }
}

TEST(SessionBusWire, AuthenticatesAsTheUserId) {
  // The user id travels as the hex of its decimal digits, so 1000 becomes 31 30 30 30. The length
  // is given because the text starts with a NUL byte, where a plain literal would end: 1 + 14 + 8
  // + 2 = 25 bytes.
  EXPECT_EQ(wire::authRequest(1000), std::string("\0AUTH EXTERNAL 31303030\r\n", 25));
  EXPECT_EQ(wire::authRequest(0), std::string("\0AUTH EXTERNAL 30\r\n", 19));
}

// GIO parses the bytes as the bus would: header fields, flags, serial and body.
TEST(SessionBusWire, CallsAreWhatGioReadsThemAs) {
  struct Case {
    wire::MethodCall call;
    const char* body;  // GVariant text of the body, null for none
  };
  // The last row needs padding between its strings: a 4-byte length, 12 characters and a NUL make
  // 17 bytes, so the second URI starts at offset 20 of the array data.
  const Case cases[] = {
      {{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", wire::Body::None, {}, false},
       nullptr},
      {{"io.github.tessuro.Tessuro", "/io/github/tessuro/Tessuro", "org.freedesktop.Application", "Activate",
        wire::Body::Platform, {}, true},
       "(@a{sv} {},)"},
      {{"io.github.tessuro.Tessuro", "/io/github/tessuro/Tessuro", "org.freedesktop.Application", "Open",
        wire::Body::UrisAndPlatform, {"file:///tmp/Se%C3%B1al%20uno.md"}, true},
       "(['file:///tmp/Se%C3%B1al%20uno.md'], @a{sv} {})"},
      {{"io.github.tessuro.Tessuro", "/io/github/tessuro/Tessuro", "org.freedesktop.Application", "Open",
        wire::Body::UrisAndPlatform, {"file:///a.md", "file:///bb.md"}, true},
       "(['file:///a.md', 'file:///bb.md'], @a{sv} {})"},
  };
  // The serial changes with each case, so an encoder that wrote a constant would be caught.
  std::uint32_t serial = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.member);
    const std::string bytes = wire::encode(c.call, serial);
    // The size worked out from the header must cover exactly the bytes that were encoded.
    ASSERT_EQ(wire::messageSize(bytes), bytes.size());
    GError* error = nullptr;
    // GIO's parameter is not const although it only parses the blob, hence the casts.
    GDBusMessage* message = g_dbus_message_new_from_blob(reinterpret_cast<guchar*>(const_cast<char*>(bytes.data())),
                                                         bytes.size(), G_DBUS_CAPABILITY_FLAGS_NONE, &error);
    ASSERT_NE(message, nullptr) << (error ? error->message : "");
    EXPECT_EQ(g_dbus_message_get_message_type(message), G_DBUS_MESSAGE_TYPE_METHOD_CALL);
    EXPECT_EQ(g_dbus_message_get_serial(message), serial);
    EXPECT_STREQ(g_dbus_message_get_destination(message), c.call.destination.c_str());
    EXPECT_STREQ(g_dbus_message_get_path(message), c.call.path.c_str());
    EXPECT_STREQ(g_dbus_message_get_interface(message), c.call.interface.c_str());
    EXPECT_STREQ(g_dbus_message_get_member(message), c.call.member.c_str());
    // Flags are a bit mask, so the one bit is isolated before it is compared with the bool.
    EXPECT_EQ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_AUTO_START) != 0, c.call.noAutoStart);
    // The body still belongs to the message and is not released here; the printed text below is a
    // new string and is.
    GVariant* body = g_dbus_message_get_body(message);
    if (c.body) {
      ASSERT_NE(body, nullptr);
      // TRUE asks for type annotations. They are why an empty dictionary reads "@a{sv} {}", which
      // also checks the signature that was sent.
      gchar* text = g_variant_print(body, TRUE);
      EXPECT_STREQ(text, c.body);
      g_free(text);
    } else {
      EXPECT_EQ(body, nullptr);
    }
    g_object_unref(message);
    ++serial;
  }
}

// Serialises a message in the given byte order. The order stays set on the message, so callers may
// reuse one message for both. The string is built with its size because the bytes contain NULs.
std::string blob(GDBusMessage* message, GDBusMessageByteOrder order) {
  g_dbus_message_set_byte_order(message, order);
  gsize size = 0;
  guchar* bytes = g_dbus_message_to_blob(message, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
  std::string out(reinterpret_cast<char*>(bytes), size);
  g_free(bytes);
  return out;
}

// The answers a bus sends back, in either byte order: a reply, an error (no Tessuro holds the
// name), and a signal, which answers nothing.
TEST(SessionBusWire, ReadsWhatARepliesAnswers) {
  GDBusMessage* call = g_dbus_message_new_method_call("io.github.tessuro.Tessuro", "/io/github/tessuro/Tessuro",
                                                      "org.freedesktop.Application", "Open");
  // Must come before the reply and the error are made: GIO copies this serial into their reply
  // serial, which is where the 2 in the table comes from. Their own serials, 41 and 42, differ
  // from it so that reading the wrong field shows.
  g_dbus_message_set_serial(call, 2);
  GDBusMessage* reply = g_dbus_message_new_method_reply(call);
  g_dbus_message_set_serial(reply, 41);
  g_dbus_message_set_sender(reply, ":1.5");
  GDBusMessage* failure = g_dbus_message_new_method_error(call, "org.freedesktop.DBus.Error.ServiceUnknown",
                                                          "The name is not activatable");
  g_dbus_message_set_serial(failure, 42);
  GDBusMessage* signal = g_dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameAcquired");
  g_dbus_message_set_body(signal, g_variant_new("(s)", ":1.9"));
  g_dbus_message_set_serial(signal, 43);
  struct Case {
    GDBusMessage* message;
    wire::MessageType type;
    std::uint32_t replySerial;
  };
  const Case cases[] = {{reply, wire::MessageType::Return, 2},
                        {failure, wire::MessageType::Error, 2},
                        {signal, wire::MessageType::Signal, 0}};
  for (const Case& c : cases) {
    for (const auto order : {G_DBUS_MESSAGE_BYTE_ORDER_LITTLE_ENDIAN, G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN}) {
      // One number names both loop variables in a failure: the last three digits are the byte
      // order, 108 for little endian ('l') or 066 for big endian ('B'), and the digits before them
      // the type.
      SCOPED_TRACE(static_cast<int>(c.type) * 1000 + order);
      const std::string bytes = blob(c.message, order);
      ASSERT_EQ(wire::messageSize(bytes), bytes.size());
      const auto received = wire::readHeader(bytes);
      ASSERT_TRUE(received);
      EXPECT_EQ(received->type, c.type);
      EXPECT_EQ(received->replySerial, c.replySerial);
      // Cut short, it is not a message yet.
      EXPECT_FALSE(wire::readHeader(std::string_view(bytes).substr(0, bytes.size() - 1)));
    }
  }
  for (GDBusMessage* message : {call, reply, failure, signal}) g_object_unref(message);
}

// All three inputs have at least the 16 bytes of a header's fixed part, so they are refused for
// their content and not for being short.
TEST(SessionBusWire, RefusesWhatIsNoMessageHeader) {
  EXPECT_FALSE(wire::messageSize("HTTP/1.1 200 OK\r\n"));
  EXPECT_FALSE(wire::messageSize(std::string("l\x02\x00\x02", 4) + std::string(12, '\0')));  // version 2
  EXPECT_FALSE(wire::messageSize(std::string("l\x02\x00\x01\xff\xff\xff\xff", 8) + std::string(8, '\0')));  // 4 GiB body
}

}  // namespace
