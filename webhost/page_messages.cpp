#include "webhost/page_messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "base/ascii.h"
#include "base/utf.h"
#include "selfcheck/web_self_check.h"
#include "shell/commands.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/percent.h"
#include "base/url.h"
#include "shell/shell.h"
#include "webhost/browser.h"

using nlohmann::json;

namespace {

// An integer member with a default. Any number is accepted; another type raises the JSON
// library's type error, as a plain member read does.
std::int64_t integerMember(const json& object, const char* name, std::int64_t fallback) {
  auto member = object.find(name);
  if (member == object.end()) return fallback;
  if (member->is_number_float()) {
    const double value = member->get<double>();
    // Out-of-range values cannot match any counter or request id.
    return value >= -9.0e18 && value <= 9.0e18 ? static_cast<std::int64_t>(value) : INT64_MIN;
  }
  return member->get<std::int64_t>();
}

std::string stringMember(const json& object, const char* name, const std::string& fallback = {}) {
  return object.value(name, fallback);
}

void rendered(Shell& shell, const json& message) {
  if (integerMember(message, "generation", 0) != shell.document.generation) return;
  shell.headingIds.clear();
  shell.window->clearHeadings();
  for (const json& heading : message.at("headings")) {
    shell.headingIds.push_back(heading.at("id").get<std::string>());
    const std::int64_t level = integerMember(heading, "level", 1);
    const std::int64_t indent = level < 1 ? 0 : 2 * std::min<std::int64_t>(level - 1, 3);
    shell.window->addHeading(std::string(static_cast<std::size_t>(indent), ' ') + stringMember(heading, "title"));
  }
  const json& errors = message.at("errors");
  if (!errors.empty()) {
    setStatus(shell, "Hay " + std::to_string(errors.size()) +
                         " elementos con errores. Los detalles aparecen en el documento.");
  }
  if (shell.webSelfCheck.running()) onRendered(shell, message);
}

void exported(Shell& shell, const json& message) {
  const std::int64_t request = integerMember(message, "request", 0);
  auto pending = std::find_if(shell.pendingExports.begin(), shell.pendingExports.end(),
                              [&](const auto& entry) { return entry.first == request; });
  if (pending == shell.pendingExports.end()) return;
  const std::string data = message.at("data").get<std::string>();
  try {
    const std::optional<std::string> bytes = base::decodeBase64(data);
    if (!bytes) throw std::runtime_error("La exportación recibida no es válida.");
    base::writeFileAtomically(pending->second, *bytes);
  } catch (const std::exception& error) {
    reportPageError(shell, error.what());
    return;
  }
  setStatus(shell, "Exportado: " + pending->second.string());
  shell.pendingExports.erase(pending);
  if (shell.webSelfCheck.running()) onExportWritten(shell);
}

void pageError(Shell& shell, const json& message) {
  const std::int64_t request = integerMember(message, "request", 0);
  std::erase_if(shell.pendingExports, [&](const auto& entry) { return entry.first == request; });
  reportPageError(shell, stringMember(message, "message", "No se pudo completar la operación."));
}

void forwardedKey(Shell& shell, const std::string& key) {
  if (key == "o") shell.window->postCommand(command::Open);
  else if (key == "p") shell.window->postCommand(command::Print);
  else if (key == "f") shell.window->postCommand(command::Find);
  else if (key == "-") shell.window->postCommand(command::ZoomOut);
  else if (key == "+" || key == "=") shell.window->postCommand(command::ZoomIn);
  else if (key == "0") setZoom(shell, 100);
}

}  // namespace

void webMessage(Shell& shell, const json& message) {
  const std::string type = stringMember(message, "type");
  if (type == "ready") {
    shell.browser->ready = true;
    pushDocument(shell, false);
  } else if (type == "rendered") {
    rendered(shell, message);
  } else if (type == "search") {
    const std::int64_t count = integerMember(message, "count", 0);
    setStatus(shell, count == 0 ? std::string("No hay coincidencias")
                                : std::to_string(count) + " coincidencias · Enter para la siguiente");
  } else if (type == "print-ready") {
    shell.browser->print();
  } else if (type == "exported") {
    exported(shell, message);
  } else if (type == "error") {
    pageError(shell, message);
  } else if (type == "drop") {
    const std::string path = stringMember(message, "path");
    if (path.empty()) {
      setStatus(shell, "No se pudo obtener la ruta. Abre el archivo con Ctrl+O.");
    } else {
      openDocument(shell, path, false);
    }
  } else if (type == "key") {
    forwardedKey(shell, stringMember(message, "key"));
  } else if (type == "link") {
    followLink(shell, stringMember(message, "url"));
  }
}

void followLink(Shell& shell, const std::string& url) {
  const bool web = base::webScheme(url);
  const bool documentHost = url.starts_with(kDocumentHostUrl);
  if (!web && !documentHost) return;
  if (documentHost) {
    if (shell.document.path.empty()) return;
    std::string rest = url.substr(kDocumentHostUrl.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto decoded = base::percentDecode(rest, base::PercentBytes::Utf8);
    if (!decoded) return;
    const std::filesystem::path target = documentRoot(shell.document.path) / *decoded;
    static constexpr std::array<std::string_view, 5> kMarkdown = {".md", ".markdown", ".txt", ".mdown", ".mkd"};
    const std::string extension = base::lowerAscii(target.extension().native());
    if (std::find(kMarkdown.begin(), kMarkdown.end(), extension) != kMarkdown.end()) {
      openDocument(shell, target, false);
    } else {
      setStatus(shell, "El enlace no apunta a un documento Markdown.");
    }
    return;
  }
  shell.window->openExternal(url);
}

std::filesystem::path documentRoot(const std::filesystem::path& documentPath) {
  return documentPath.empty() ? std::filesystem::path() : documentPath.root_path();
}

std::string documentBaseUrl(const std::filesystem::path& documentPath) {
  if (documentPath.empty()) return std::string(kAppHostUrl);
  const std::filesystem::path folder = documentPath.parent_path().lexically_relative(documentRoot(documentPath));
  std::string base = std::string(kDocumentHostUrl) + base::percentEncodePath(folder.native());
  if (!base.ends_with('/')) base += '/';
  return base;
}

void pushDocument(Shell& shell, bool preserve) {
  DocumentState& document = shell.document;
  shell.browser->setDocumentRoot(documentRoot(document.path));
  const std::string base = documentBaseUrl(document.path);
  if (!shell.browser->ready) return;
  const std::int32_t generation = ++document.generation;
  shell.browser->post({{"type", "load"},
                       {"source", document.source},
                       {"title", document.displayName},
                       {"base", base},
                       {"generation", generation},
                       {"preserve", preserve}});
}

void reportPageError(Shell& shell, const std::string& text) {
  const std::string message = base::sanitizeUtf8(text);
  if (shell.webSelfCheck.running()) {
    failWebSelfCheck(shell, message);
    return;
  }
  setStatus(shell, message);
  shell.window->showErrorBox(message, "Tessuro");
}

