/*
 * Turns the arguments into a CommandLine and keeps the error note in the temporary folder. The
 * first argument alone decides the form of the run, and surplus arguments are ignored.
 */
#include "shell/startup.h"

#include <exception>
#include <system_error>

#include "base/files.h"

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  const std::string& first = arguments[0];
  if (first == "--self-test") {
    line.form = RunForm::NativeSelfCheck;
    line.resultFolder = std::filesystem::absolute(arguments.size() >= 2 ? arguments[1] : "TestResults/native");
  } else if (first == "--self-test-web") {
    line.form = RunForm::WebSelfCheck;
    if (arguments.size() >= 2) line.document = arguments[1];
    // The folder comes third here, after the document: with just a document given, the default is
    // used, resolved against the current folder.
    line.resultFolder = std::filesystem::absolute(arguments.size() >= 3 ? arguments[2] : "TestResults/web-native");
  } else {
    line.document = first;
  }
  return line;
}

std::filesystem::path errorNotePath() {
  std::error_code error;
  // The error_code overload reports a missing temporary folder without throwing, so /tmp can step
  // in.
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  return folder / "Tessuro-native-error.txt";
}

void writeErrorNote(const std::string& message) {
  try {
    base::writeFileAtomically(errorNotePath(), message);
  } catch (const std::exception&) {
  }
}
