// What raw HTML keeps: the elements, attributes and addresses the reader page's sanitiser keeps,
// from the one list both read (md/html_allowlist.json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace md {

enum class HtmlSpace : std::uint8_t { Html, Svg, MathMl };

// An element name's id (lower-case name), or nothing when the list does not know the name.
std::optional<std::uint32_t> htmlElementId(std::string_view name);
std::string_view htmlElementName(std::uint32_t id);

// Whether an element of this name is kept in this namespace, under a parent of the given
// namespace and name (the nearest kept element; the top level counts as an HTML parent).
bool htmlElementKept(std::string_view name, HtmlSpace space, HtmlSpace parentSpace, std::string_view parentName);

// Whether the content of a removed element goes with it (script, style, template…).
bool htmlDropsContent(std::string_view name);

// Whether an attribute (lower-case name, value as written) is kept on an element; value is
// trimmed first, as the sanitiser does, except for "value".
bool htmlAttributeKept(std::string_view element, std::string_view name, std::string_view value);

// The attribute value the sanitiser writes back: trimmed of white space, except "value".
std::string_view htmlAttributeValue(std::string_view name, std::string_view value);

// Whether an address is kept in a URL-bearing attribute: web, mail and a few other schemes,
// relative addresses and fragments; never javascript:, data: or another scheme.
bool htmlUrlKept(std::string_view value);

}  // namespace md
