// The conversation with the reader page: the dispatcher of the page's messages, the document
// host's addresses, and the one route of every failure on the web side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webhost/page_host.h"

class Browser;

// The two virtual hosts of the custom "tessuro" scheme.
inline constexpr std::string_view kAppHostUrl = "tessuro://app/";
inline constexpr std::string_view kDocumentHostUrl = "tessuro://doc/";

// Where a document opens or where the reader is in it: a heading (its id; wins when the page
// has it) or a scroll position in pixels. Empty: the top.
struct ReadingPlace {
  double scroll = 0;
  std::string heading;
  bool operator==(const ReadingPlace&) const = default;
};

// Handles one message from the page (the on-message callable of Browser::start). Errors it
// raises (a missing member, a member of the wrong type) end the dispatch; the receiving path
// reports them.
void webMessage(PageHost& host, const nlohmann::json& message);

// Maps the document host to the document's root and, once the page is ready, sends the
// document with the next generation number (stored in generation). preserve asks the page to
// keep its scroll position; otherwise the document opens at place.
void sendLoad(Browser& browser, const std::filesystem::path& documentPath, const std::string& source,
              const std::string& title, std::int32_t& generation, bool preserve, const ReadingPlace& place = {});

// The title of a heading list line: the line without the indentation its level gave it.
std::string headingTitle(const std::string& line);

// A line of the heading list: the title indented two spaces a level below the first, up to six.
std::string headingLine(std::int64_t level, const std::string& title);

// Every web-side failure: status line and warning box, or the attached observer.
void reportPageError(PageHost& host, const std::string& text);

// The folder the document host serves for a document: its root, empty for the welcome text.
std::filesystem::path documentRoot(const std::filesystem::path& documentPath);

// Base URL for a document's relative links and pictures, ending in "/".
std::string documentBaseUrl(const std::filesystem::path& documentPath);

// The "export" message for a file to be written at target ("word" or "html" format). Its
// "target" names that file under the document host as "base" names the document's folder, so
// the page can point the export's links at the files they name relative to where it lands.
nlohmann::json exportMessage(const char* format, std::int32_t request, const std::filesystem::path& target);

// A link clicked in the page: Markdown files under the document host open here (at the heading
// its #fragment names), web and mail addresses go to the desktop, everything else is ignored.
void followLink(PageHost& host, const std::string& url);
