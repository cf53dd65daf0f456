#include "selfcheck/web_self_check.h"

#include "base/files.h"
#include "shell/shell.h"
#include "webhost/browser.h"
#include "webhost/page_protocol.h"

namespace {

void writeJson(const std::filesystem::path& path, const nlohmann::json& value) {
  base::writeFileAtomically(path, value.dump(2));
}

}  // namespace

bool hasRenderErrors(const nlohmann::json& result) {
  const auto errors = result.find("errors");
  if (errors == result.end() || errors->is_null()) return false;
  return !((errors->is_array() || errors->is_object()) && errors->empty());
}

WebSelfCheck::WebSelfCheck(Shell& shell, std::filesystem::path folder)
    : resultFolder(std::move(folder)), shell_(shell) {
  shell_.observer = this;
}

WebSelfCheck::~WebSelfCheck() {
  if (shell_.observer == this) shell_.observer = nullptr;
}

void WebSelfCheck::onRendered(const nlohmann::json& message) {
  result = message;
  const auto elapsed = std::chrono::steady_clock::now() - startTime;
  result["startupMs"] =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000);
  writeJson(resultFolder / "render.json", result);

  for (const char* format : {"html", "word"}) {
    const std::int32_t request = ++shell_.lastRequestId;
    const std::string name = std::string("completo.") + (format == std::string("word") ? "docx" : "html");
    shell_.pendingExports[request] = resultFolder / name;
    shell_.browser->post({{"type", kind::Export}, {"format", format}, {"request", request}});
  }

  // The capture and then the PDF, while the page builds the exports.
  Browser* browser = shell_.browser;
  const std::filesystem::path folder = resultFolder;
  browser->capture(folder / "web-preview.png", [this, browser, folder] {
    captureDone = true;
    browser->pdf(folder / "impresion.pdf", [this] {
      pdfDone = true;
      finish();
    });
  });
}

void WebSelfCheck::onExportWritten() {
  exportsDone += 1;
  finish();
}

void WebSelfCheck::finish() {
  if (failed || exportsDone != 2 || !captureDone || !pdfDone) return;
  const bool renderFailed = hasRenderErrors(result);
  result["result"] = renderFailed ? "FAIL" : "PASS";
  writeJson(resultFolder / "web-result.json", result);
  exitCode = renderFailed ? 1 : 0;
  shell_.window->close();
}

void WebSelfCheck::onFailure(const std::string& text) {
  // The exit code and the close come first and the note cannot raise: this is the end of every
  // failure, and a note that cannot be written must not leave the run waiting or passing.
  failed = true;
  exitCode = 1;
  shell_.window->close();
  try {
    base::writeFileAtomically(resultFolder / "web-error.txt", text);
  } catch (const std::exception&) {
  }
}
