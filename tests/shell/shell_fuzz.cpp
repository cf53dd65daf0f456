// Any bytes as a document, and any text as a page message: decoding always gives valid
// UTF-8, and a message either does its work or reaches reportPageError, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fakes.h"
#include "base/utf.h"
#include "shell/document_text.h"
#include "base/base64.h"
#include "webhost/page_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text = decodeDocumentBytes(input);
  if (base::sanitizeUtf8(text) != text) __builtin_trap();
  countWords(text);

  static TestShell* t = [] {
    auto* shell = new TestShell;
    shell->browser.start(nullptr, [shell](nlohmann::json& message) { webMessage(shell->shell, message); },
                         [shell](const std::string& error) { reportPageError(shell->shell, error); });
    return shell;
  }();
  t->browser.ready = true;
  t->shell.pendingExports.clear();  // nothing may be written
  t->browser.receive(input);
  base::decodeBase64(input.substr(0, input.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")));
  t->window.boxes.clear();
  t->window.headings.clear();
  t->browser.posted.clear();
  return 0;
}
