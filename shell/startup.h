// The command line and the error note of a run that ends on an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class RunForm { Window, NativeSelfCheck, WebSelfCheck };

struct CommandLine {
  RunForm form = RunForm::Window;
  std::filesystem::path resultFolder;   // absolute; self-checks only
  std::optional<std::string> document;  // the document to open, when one was given
};

// arguments: everything after the program path. The first one is compared exactly:
// "--self-test" [folder], "--self-test-web" document [folder], anything else is a document.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// "Tessuro-native-error.txt" in the temporary folder.
std::filesystem::path errorNotePath();

// Writes the message as the error note, replacing an earlier one. A note that cannot be
// written is given up silently: the run is ending on an error already.
void writeErrorNote(const std::string& message);
