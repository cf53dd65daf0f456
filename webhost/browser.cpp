/*
 * Carries JSON messages between the shell and the page, leaving the engine to the virtual hooks.
 * Page text goes through receive() to onMessage_, and shell messages through post() to postJson().
 * Until start() has stored onMessage_, received messages are parsed and then dropped.
 */
#include "webhost/browser.h"

#include <exception>
#include <utility>

#include "webhost/page_protocol.h"

void Browser::start(GtkWidget* host, MessageHandler onMessage, ErrorHandler onError) {
  onMessage_ = std::move(onMessage);
  onError_ = std::move(onError);
  // Reporting does not stop the start: startView() runs even after a kept failure.
  if (!earlyFailure_.empty()) fail(std::exchange(earlyFailure_, std::string()));
  startView(host);
}

void Browser::post(const nlohmann::json& message) {
  postJson(message.dump());
}

void Browser::setDocumentRoot(const std::filesystem::path& root) {
  if (root == root_) return;
  root_ = root;
  mapDocumentRoot();
}

void Browser::receive(std::string_view json) {
  try {
    nlohmann::json message = nlohmann::json::parse(json);
    // value() throws when the message is not an object or its type is not a string, so [1] or
    // {"type":5} ends in the catch below.
    if (message.value("type", std::string()) == kind::Drop) {
      // Only the host knows which file was dropped: a path written by the page itself is
      // never opened.
      message.erase("path");
      if (std::string droppedPath = takeDroppedPath(); !droppedPath.empty()) message["path"] = droppedPath;
    }
    if (onMessage_) onMessage_(message);
  } catch (const std::exception& error) {
    fail(error.what());
  }
}

void Browser::fail(const std::string& text) const {
  if (onError_) {
    onError_(text);
  } else if (earlyFailure_.empty()) {
    earlyFailure_ = text;
  }
}

void Browser::setAppearance(bool dark, std::uint32_t background) {
  dark_ = dark;
  showBackground(background);
  if (ready) post({{"type", kind::Appearance}, {"dark", dark}});
}
