/*
 * Acts on the page's JSON messages, chosen by their "type", and builds the load and export
 * messages that go the other way. The state lives with the caller: the host's document generation
 * and export map, and the browser's ready flag. The page's ready message has to come first, since
 * sendLoad posts nothing before it. Each posted load raises the generation, and rendered, shown
 * and position messages that carry another number are dropped. Export answers are matched to their
 * files by request id.
 */
#include "webhost/page_messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/percent.h"
#include "base/url.h"
#include "base/utf.h"
#include "webhost/browser.h"
#include "webhost/page_protocol.h"

using nlohmann::json;

namespace {

// An integer member with a default. Any number is accepted; another type raises the JSON
// library's type error, as a plain member read does.
std::int64_t integerMember(const json& object, const char* name, std::int64_t fallback) {
  auto member = object.find(name);
  if (member == object.end()) return fallback;
  if (member->is_number_float()) {
    // The fraction is cut off, so 3.7 gives 3. The bounds lie just inside the int64 range because
    // converting a double beyond it is undefined; NaN fails both comparisons and gives INT64_MIN
    // as well.
    const double value = member->get<double>();
    // Out-of-range values cannot match any counter or request id.
    return value >= -9.0e18 && value <= 9.0e18 ? static_cast<std::int64_t>(value) : INT64_MIN;
  }
  return member->get<std::int64_t>();
}

// The fallback stands in only for a missing member. One that is present with another type, null
// included, raises the library's type error.
std::string stringMember(const json& object, const char* name, const std::string& fallback = {}) {
  return object.value(name, fallback);
}

// "3 de 12 coincidencias · Intro para la siguiente"; without a valid current match, the count alone.
std::string searchStatusText(std::int64_t count, std::int64_t current) {
  if (count <= 0) return "No hay coincidencias";
  const std::string next = " · Intro para la siguiente";
  if (current < 1 || current > count) return std::to_string(count) + " coincidencias" + next;
  return std::to_string(current) + " de " + std::to_string(count) + (count == 1 ? " coincidencia" : " coincidencias") + next;
}

void rendered(PageHost& host, const json& message) {
  // A late answer for an earlier version is dropped before the heading list is touched, so its
  // headings never replace the current ones.
  if (integerMember(message, "generation", 0) != host.documentGeneration()) return;
  host.clearHeadings();
  // at() throws for a missing member, so "headings", each "id" and "errors" are required, while
  // "level" and "title" have defaults.
  for (const json& heading : message.at("headings")) {
    host.addHeading(heading.at("id").get<std::string>(),
                    headingLine(integerMember(heading, "level", 1), stringMember(heading, "title")));
  }
  const json& errors = message.at("errors");
  if (!errors.empty()) {
    host.showStatus("Hay " + std::to_string(errors.size()) +
                    " elementos con errores. Los detalles aparecen en el documento.");
  }
  if (host.observer) host.observer->onRendered(message);
}

// What the status adds about the pictures an export left out; nothing when there are none.
std::string omittedPicturesText(const json& omitted) {
  // The early return also guards omitted[0], which needs a non-empty array; exported() makes sure
  // it is an array.
  if (omitted.empty()) return {};
  const std::string first = omitted[0].is_object() ? stringMember(omitted[0], "src") : std::string();
  if (omitted.size() == 1) return ". Se omitió una imagen que no se pudo mostrar: " + first;
  return ". Se omitieron " + std::to_string(omitted.size()) + " imágenes que no se pudieron mostrar; la primera: " + first;
}

void exported(PageHost& host, const json& message) {
  const std::int64_t request = integerMember(message, "request", 0);
  auto& pendingExports = host.exportRequests();
  // The search compares keys with the full 64-bit number. A map lookup would narrow it to the
  // 32-bit key first, and 4294967297 would then match request 1.
  auto pending = std::find_if(pendingExports.begin(), pendingExports.end(),
                              [&](const auto& entry) { return entry.first == request; });
  // The file written is the one stored under the request, not one named by the message, so an
  // unknown or already finished id writes nothing.
  if (pending == pendingExports.end()) return;
  const std::string data = message.at("data").get<std::string>();
  try {
    const std::optional<std::string> bytes = base::decodeBase64(data);
    if (!bytes) throw std::runtime_error("La exportación recibida no es válida.");
    base::writeFileAtomically(pending->second, *bytes);
  } catch (const std::exception& error) {
    reportPageError(host, error.what());
    return;
  }
  // The default covers a missing member only; a present one of another type comes back as it is,
  // hence the array check after it.
  json omitted = message.value("omitted", json::array());
  if (!omitted.is_array()) omitted = json::array();
  host.showStatus("Exportado: " + pending->second.string() + omittedPicturesText(omitted));
  // Erasing invalidates pending, so the status text that reads its path is built before this.
  pendingExports.erase(pending);
  if (host.observer) host.observer->onExportWritten(omitted);
}

void pageError(PageHost& host, const json& message) {
  const std::int64_t request = integerMember(message, "request", 0);
  // The request is dropped along with the error, so a later "exported" answer with the same id
  // finds no entry. An id that is not in the map removes nothing.
  std::erase_if(host.exportRequests(), [&](const auto& entry) { return entry.first == request; });
  reportPageError(host, stringMember(message, "message", "No se pudo completar la operación."));
}

}  // namespace

void webMessage(PageHost& host, const json& message) {
  const std::string type = stringMember(message, "type");
  if (type == kind::Ready) {
    Browser& browser = host.pageBrowser();
    // The flag is set before the document is sent, because sendLoad returns without posting while
    // it is false.
    browser.ready = true;
    // A page starts light: a dark desktop's palette goes to it before the document.
    if (browser.dark()) browser.post({{"type", kind::Appearance}, {"dark", true}});
    host.sendDocument(false);
  } else if (type == kind::Rendered) {
    rendered(host, message);
  } else if (type == kind::Search) {
    host.showStatus(searchStatusText(integerMember(message, "count", 0), integerMember(message, "current", 0)));
  } else if (type == kind::PrintReady) {
    host.pageBrowser().print();
  } else if (type == kind::Exported) {
    exported(host, message);
  } else if (type == kind::Error) {
    pageError(host, message);
  } else if (type == kind::Drop) {
    const std::string path = stringMember(message, "path");
    if (path.empty()) {
      host.showStatus("No se pudo obtener la ruta. Abre el archivo con Ctrl+O.");
    } else {
      host.openDocumentAt(path);
    }
  } else if (type == kind::Key) {
    host.runPageKey(stringMember(message, "key"));
  } else if (type == kind::Shown) {
    // A paint of an earlier version must not count as the current document being shown.
    if (integerMember(message, "generation", 0) == host.documentGeneration())
      host.pageShown(message.value("placed", false) == true);
  } else if (type == kind::Link) {
    followLink(host, stringMember(message, "url"));
  } else if (type == kind::Position) {
    // A place in a document no longer shown says nothing about this one.
    if (integerMember(message, "generation", 0) != host.documentGeneration()) return;
    // A missing or non-numeric scroll counts as 0 and a negative one is raised to 0, so -12.5
    // gives 0.0.
    const auto scroll = message.find("scroll");
    host.showReadingPlace({scroll != message.end() && scroll->is_number() ? std::max(0.0, scroll->get<double>()) : 0.0,
                           stringMember(message, "heading")});
  }
}

void followLink(PageHost& host, const std::string& url) {
  const bool web = base::webScheme(url);
  const bool documentHost = url.starts_with(kDocumentHostUrl);
  if (!web && !documentHost) return;
  // The document host is tested before the external branch, so a link to it is resolved as a local
  // path even if webScheme accepts it too.
  if (documentHost) {
    if (host.documentPath().empty()) return;
    const std::string rest = url.substr(kDocumentHostUrl.size());
    // The query and fragment are cut off before decoding, so an encoded "#" stays in the file
    // name: "a%23b.md?x#y" gives "a#b.md". Text that does not decode ends the link silently.
    auto decoded = base::percentDecode(rest.substr(0, rest.find_first_of("?#")), base::PercentBytes::Utf8);
    if (!decoded) return;
    // "otro.md#sección": the page's heading ids are the decoded text.
    std::string heading;
    if (const auto hash = rest.find('#'); hash != std::string::npos) {
      // A fragment that fails to decode becomes an empty heading, and the document still opens.
      heading = base::percentDecode(rest.substr(hash + 1), base::PercentBytes::Utf8).value_or(std::string());
      heading = base::sanitizeUtf8(heading);
    }
    // The URL holds the path without its root, as documentBaseUrl writes it: "docs/otro.md"
    // becomes "/docs/otro.md" again.
    const std::filesystem::path target = documentRoot(host.documentPath()) / *decoded;
    static constexpr std::array<std::string_view, 5> kMarkdown = {".md", ".markdown", ".txt", ".mdown", ".mkd"};
    // Only the last extension counts, in either case: "LEEME.MD" opens, "a.md.zip" does not.
    const std::string extension = base::lowerAscii(target.extension().native());
    if (std::find(kMarkdown.begin(), kMarkdown.end(), extension) != kMarkdown.end()) {
      host.openDocumentAt(target, heading);
    } else {
      host.showStatus("El enlace no apunta a un documento Markdown.");
    }
    return;
  }
  host.openExternal(url);
}

std::string headingTitle(const std::string& line) {
  // Undoes headingLine's indent, which is six spaces at most. A line without any other character
  // yields npos, which min brings down to 6; the size check then keeps substr in range, so three
  // spaces give an empty title.
  const std::size_t indent = std::min<std::size_t>(line.find_first_not_of(' '), 6);
  return indent >= line.size() ? std::string() : line.substr(indent);
}

std::filesystem::path documentRoot(const std::filesystem::path& documentPath) {
  return documentPath.empty() ? std::filesystem::path() : documentPath.root_path();
}

std::string documentBaseUrl(const std::filesystem::path& documentPath) {
  if (documentPath.empty()) return std::string(kAppHostUrl);
  // For "/docs/notas/a.md" this is "docs/notas". A document directly under the root gives ".".
  const std::filesystem::path folder = documentPath.parent_path().lexically_relative(documentRoot(documentPath));
  std::string base = std::string(kDocumentHostUrl) + base::percentEncodePath(folder.native());
  // Relative links resolve against everything up to the last slash, so without this one "img.png"
  // would be looked up in the parent folder.
  if (!base.ends_with('/')) base += '/';
  return base;
}

nlohmann::json exportMessage(const char* format, std::int32_t request, const std::filesystem::path& target) {
  std::error_code error;
  // The error_code overload does not throw; if the path cannot be made absolute, it is used as
  // given.
  std::filesystem::path absolute = std::filesystem::absolute(target, error);
  if (error) absolute = target;
  // Normalizing first removes "..", and relative_path drops the root: "/docs/x/../a.html" is
  // addressed as "docs/a.html" on the document host.
  const std::string address =
      std::string(kDocumentHostUrl) + base::percentEncodePath(absolute.lexically_normal().relative_path().native());
  return {{"type", kind::Export}, {"format", format}, {"request", request}, {"target", address}};
}

void sendLoad(Browser& browser, const std::filesystem::path& documentPath, const std::string& source,
              const std::string& title, std::int32_t& generation, bool preserve, const ReadingPlace& place) {
  // The root is handed over even while the page is not ready; only the load message waits.
  browser.setDocumentRoot(documentRoot(documentPath));
  const std::string base = documentBaseUrl(documentPath);
  // Returning before the increment keeps generation equal to the number of the last load posted.
  if (!browser.ready) return;
  nlohmann::json load{{"type", kind::Load},
                      {"source", source},
                      {"title", title},
                      {"base", base},
                      {"generation", ++generation},
                      {"preserve", preserve}};
  // The reading place travels only with a load that does not preserve, and a zero scroll or empty
  // heading is left out of the message.
  if (!preserve && place.scroll > 0) load["scroll"] = place.scroll;
  if (!preserve && !place.heading.empty()) load["heading"] = place.heading;
  browser.post(load);
}

std::string headingLine(std::int64_t level, const std::string& title) {
  // Levels 1, 3 and 9 give 0, 4 and 6 spaces. Testing for levels below 1 first keeps the
  // subtraction from overflowing on INT64_MIN, which integerMember can return, and capping before
  // doubling does the same for huge levels.
  const std::int64_t indent = level < 1 ? 0 : 2 * std::min<std::int64_t>(level - 1, 3);
  return std::string(static_cast<std::size_t>(indent), ' ') + title;
}

void reportPageError(PageHost& host, const std::string& text) {
  // Exception texts can carry file names with arbitrary bytes, so the text is made valid UTF-8
  // before the observer, the status or the box receives it.
  const std::string message = base::sanitizeUtf8(text);
  if (host.observer) {
    host.observer->onFailure(message);
    return;
  }
  host.showStatus(message);
  host.showErrorBox(message, "Tessuro");
}
