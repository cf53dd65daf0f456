// The kinds of page message (the member "type"), in both directions. page/src/protocol.js
// holds the same list for the page's scripts; a test requires the two to be equal.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace kind {
// Shell to page.
inline constexpr const char* Load = "load";
inline constexpr const char* Heading = "heading";
inline constexpr const char* Find = "find";
inline constexpr const char* Print = "print";
inline constexpr const char* Export = "export";
inline constexpr const char* Appearance = "appearance";  // {"dark": bool}: the desktop's light or dark palette
// {"heading", "text", "y", "generation"}: the line after that heading with that text goes y pixels below the top.
inline constexpr const char* Place = "place";
// Page to shell.
inline constexpr const char* Ready = "ready";
inline constexpr const char* Rendered = "rendered";
inline constexpr const char* Search = "search";
inline constexpr const char* PrintReady = "print-ready";
inline constexpr const char* Exported = "exported";
inline constexpr const char* Error = "error";
inline constexpr const char* Drop = "drop";
inline constexpr const char* Key = "key";
inline constexpr const char* Link = "link";
// {"generation", "heading": id of the section on screen or "", "scroll": pixels}, as the reader scrolls.
inline constexpr const char* Position = "position";
// {"generation", "placed"?}: the load's first screen is painted (placed: after a "place").
inline constexpr const char* Shown = "shown";

// Name and value of every kind, for the comparison with the page's list.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kAll = {{
    {"Load", Load}, {"Heading", Heading}, {"Find", Find}, {"Print", Print}, {"Export", Export},
    {"Appearance", Appearance}, {"Place", Place}, {"Position", Position},
    {"Ready", Ready}, {"Rendered", Rendered}, {"Search", Search}, {"PrintReady", PrintReady},
    {"Exported", Exported}, {"Error", Error}, {"Drop", Drop}, {"Key", Key}, {"Link", Link}, {"Shown", Shown},
}};
}  // namespace kind
