// The command line's informative forms and the dialogs' start folder, without a display.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/command_line.h"
#include "shell/dialog_folder.h"

namespace fs = std::filesystem;

TEST(CommandLine, HelpListsEveryFormAndEndsWithZero) {
  std::ostringstream out;
  EXPECT_EQ(answerInformativeForm({"--help"}, out), 0);
  const std::string text = out.str();
  EXPECT_EQ(text, helpText());
  for (const char* form : {"tessuro [documento.md]", "tessuro --self-test [carpeta]",
                           "tessuro --self-test-web documento.md [carpeta]", "tessuro --help", "tessuro --version"})
    EXPECT_NE(text.find(form), std::string::npos) << form;
}

TEST(CommandLine, VersionNamesTheProjectVersion) {
  std::ostringstream out;
  EXPECT_EQ(answerInformativeForm({"--version", "ignored"}, out), 0);
  EXPECT_EQ(out.str(), "tessuro " TESSURO_TEST_VERSION "\n");
}

TEST(CommandLine, EverythingElseGoesOnToTheRun) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"notas.md"}, {"--self-test"}, {"--HELP"}, {"-h"}, {"notas.md", "--help"}}) {
    std::ostringstream out;
    EXPECT_FALSE(answerInformativeForm(arguments, out).has_value());
    EXPECT_TRUE(out.str().empty());
  }
}

TEST(DialogFolder, IsTheDocumentsFolderOrHome) {
  const fs::path here = fs::temp_directory_path();
  EXPECT_EQ(dialogFolder(here / "notas.md", "/home/ana"), here);
  EXPECT_EQ(dialogFolder({}, "/home/ana"), "/home/ana");                        // the welcome document
  EXPECT_EQ(dialogFolder("/no/existe/notas.md", "/home/ana"), "/home/ana");     // its folder is gone
}
