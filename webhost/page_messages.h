// The conversation with the reader page: the dispatcher of the page's messages, the push of
// the open document, and the one route of every failure on the web side.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct Shell;

// The two virtual hosts of the custom "tessuro" scheme.
inline constexpr std::string_view kAppHostUrl = "tessuro://app/";
inline constexpr std::string_view kDocumentHostUrl = "tessuro://doc/";

// Handles one message from the page (the on-message callable of Browser::start). Errors it
// raises (a missing member, a member of the wrong type) end the dispatch; the receiving path
// reports them.
void webMessage(Shell& shell, const nlohmann::json& message);

// Maps the document host to the open file's root and, once the page is ready, sends the
// document with a new generation number. preserve asks the page to keep its scroll position.
void pushDocument(Shell& shell, bool preserve);

// Every web-side failure: status line and warning box, or the end of a web self-check.
void reportPageError(Shell& shell, const std::string& text);

// The folder the document host serves for a document: its root, empty for the welcome text.
std::filesystem::path documentRoot(const std::filesystem::path& documentPath);

// Base URL for a document's relative links and pictures, ending in "/".
std::string documentBaseUrl(const std::filesystem::path& documentPath);

// Standard Base64 without line breaks; the first "=" ends the data. Throws

// A link clicked in the page: Markdown files under the document host open here, web and mail
// addresses go to the desktop, everything else is ignored.
void followLink(Shell& shell, const std::string& url);
