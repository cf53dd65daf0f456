#include "selfcheck/web_self_check.h"

#include <algorithm>

#include <unistd.h>

#include <stdexcept>

#include "base/files.h"
#include "shell/document_text.h"
#include "shell/shell.h"
#include "webhost/browser.h"
#include "webhost/page_messages.h"

namespace {

// Every file the run writes into its folder.
constexpr const char* kOwnFiles[] = {"render.json",    "completo.html", "completo.docx",  "web-preview.png",
                                     "impresion.pdf",  "web-result.json", "web-error.txt"};

bool isDocument(const std::filesystem::path& file, const std::optional<std::filesystem::path>& document) {
  if (!document) return false;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*document, error).lexically_normal();
  return absolute == file.lexically_normal() || std::filesystem::equivalent(*document, file, error);
}

void writeJson(const std::filesystem::path& path, const nlohmann::json& value) {
  base::writeFileAtomically(path, value.dump(2));
}

}  // namespace

void prepareWebSelfCheck(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& document) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder))
    throw std::runtime_error("No se pudo crear la carpeta de resultados " + folder.string() + ".");
  for (const char* name : kOwnFiles) {
    if (isDocument(folder / name, document))
      throw std::runtime_error("El documento de prueba está en la carpeta de resultados con el nombre " +
                               std::string(name) + " y se sobrescribiría. Elige otra carpeta.");
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("No se puede escribir en la carpeta de resultados " + folder.string() + ".");
  // Results of an earlier run would stand beside the new ones: a failed run could leave a PASS.
  for (const char* name : kOwnFiles) {
    if (std::filesystem::remove(folder / name, error); error)
      throw std::runtime_error("No se pudo borrar " + (folder / name).string() + " de una prueba anterior.");
  }
  if (!document) throw std::runtime_error("Falta el documento de prueba.");
  try {
    readDocumentText(std::filesystem::absolute(*document));
  } catch (const std::exception& failure) {
    throw std::runtime_error("No se pudo abrir el documento de prueba " + document->string() + ": " + failure.what());
  }
}

void writeWebErrorNote(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& document,
                       const std::string& text) {
  const std::filesystem::path note = folder / "web-error.txt";
  if (isDocument(note, document)) return;
  try {
    base::writeFileAtomically(note, text);
  } catch (const std::exception&) {
  }
}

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
    shell_.browser->post(exportMessage(format, request, resultFolder / name));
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

void WebSelfCheck::onExportWritten(const nlohmann::json& omitted) {
  // Both exports leave out the same pictures; each is listed once. They do not fail the run:
  // the check is about the program, and a missing picture belongs to the document (the page
  // shows its alt text, as it should).
  nlohmann::json& listed = result["omittedPictures"];
  if (!listed.is_array()) listed = nlohmann::json::array();
  for (const nlohmann::json& picture : omitted) {
    const auto sameSource = [&](const nlohmann::json& known) { return known.value("src", "") == picture.value("src", ""); };
    if (picture.is_object() && std::none_of(listed.begin(), listed.end(), sameSource)) listed.push_back(picture);
  }
  exportsDone += 1;
  finish();
}

void WebSelfCheck::finish() {
  if (failed || exportsDone != 2 || !captureDone || !pdfDone) return;
  const bool renderFailed = hasRenderErrors(result);
  result["result"] = renderFailed ? "FAIL" : "PASS";
  writeJson(resultFolder / "web-result.json", result);
  exitCode = renderFailed ? 1 : 0;
  if (renderFailed)
    failureText = "La prueba web ha fallado: el documento tiene " + std::to_string(result["errors"].size()) +
                  " elementos con errores (detalles en " + (resultFolder / "web-result.json").string() + ").";
  shell_.window->close();
}

void WebSelfCheck::onFailure(const std::string& text) {
  // The exit code and the close come first and the note cannot raise: this is the end of every
  // failure, and a note that cannot be written must not leave the run waiting or passing.
  if (!failed) failureText = text;
  failed = true;
  exitCode = 1;
  shell_.window->close();
  try {
    base::writeFileAtomically(resultFolder / "web-error.txt", text);
  } catch (const std::exception&) {
  }
}
