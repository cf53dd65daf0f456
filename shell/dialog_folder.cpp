/*
 * Picks a file dialog's starting folder; the error_code lookup makes a failed check fall back to
 * home instead of throwing.
 */
#include "shell/dialog_folder.h"

#include <system_error>

std::filesystem::path dialogFolder(const std::filesystem::path& documentPath, const std::filesystem::path& home) {
  if (documentPath.empty()) return home;
  std::filesystem::path folder = documentPath.parent_path();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return home;
  return folder;
}
