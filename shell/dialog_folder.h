// The folder the open and export dialogs start in.
#pragma once

#include <filesystem>

// The open document's folder; the home folder while the welcome document is shown
// (documentPath empty) or when the document's folder is gone.
std::filesystem::path dialogFolder(const std::filesystem::path& documentPath, const std::filesystem::path& home);
