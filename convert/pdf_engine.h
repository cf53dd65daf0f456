// The PDF of a document, made by the native layout engine. The engine (Pango, Cairo and their
// fonts) lives in a library of its own, loaded on the first PDF, so conversions to the other
// formats start without it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace convert {

// markdown: the decoded text; document: its file, against which pictures resolve. Throws
// std::runtime_error with a Spanish message.
std::string pdfOf(std::string_view markdown, const std::filesystem::path& document, const std::string& title);

}  // namespace convert
