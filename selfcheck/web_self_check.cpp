#include "selfcheck/web_self_check.h"

#include "base/files.h"
#include "shell/shell.h"
#include "webhost/browser.h"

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

void onRendered(Shell& shell, const nlohmann::json& message) {
  WebSelfCheck& check = shell.webSelfCheck;
  check.result = message;
  const auto elapsed = std::chrono::steady_clock::now() - check.startTime;
  check.result["startupMs"] =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000);
  writeJson(check.resultFolder / "render.json", check.result);

  for (const char* format : {"html", "word"}) {
    const std::int32_t request = ++shell.lastRequestId;
    const std::string name = std::string("completo.") + (format == std::string("word") ? "docx" : "html");
    shell.pendingExports[request] = check.resultFolder / name;
    shell.browser->post({{"type", "export"}, {"format", format}, {"request", request}});
  }

  // The capture and then the PDF, while the page builds the exports.
  Browser* browser = shell.browser;
  const std::filesystem::path folder = check.resultFolder;
  browser->capture(folder / "web-preview.png", [&shell, browser, folder] {
    shell.webSelfCheck.captureDone = true;
    browser->pdf(folder / "impresion.pdf", [&shell] {
      shell.webSelfCheck.pdfDone = true;
      finishWebSelfCheck(shell);
    });
  });
}

void onExportWritten(Shell& shell) {
  shell.webSelfCheck.exportsDone += 1;
  finishWebSelfCheck(shell);
}

void finishWebSelfCheck(Shell& shell) {
  WebSelfCheck& check = shell.webSelfCheck;
  if (!check.running() || check.failed || check.exportsDone != 2 || !check.captureDone || !check.pdfDone) return;
  const bool failed = hasRenderErrors(check.result);
  check.result["result"] = failed ? "FAIL" : "PASS";
  writeJson(check.resultFolder / "web-result.json", check.result);
  check.exitCode = failed ? 1 : 0;
  shell.window->close();
}

void failWebSelfCheck(Shell& shell, const std::string& text) {
  WebSelfCheck& check = shell.webSelfCheck;
  // The exit code and the close come first and the note cannot raise: this is the end of every
  // failure, and a note that cannot be written must not leave the run waiting or passing.
  check.failed = true;
  check.exitCode = 1;
  shell.window->close();
  try {
    base::writeFileAtomically(check.resultFolder / "web-error.txt", text);
  } catch (const std::exception&) {
  }
}
