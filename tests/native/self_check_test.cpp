/*
 * Runs the native self check against temporary folders and reads back what it wrote. The file
 * names, the JSON summary, the page ranges and the exported text and picture are checked, and the
 * page count in the summary must agree with the pagination file. The other tests cover the
 * messages for a folder that cannot be made and for a failed check.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "selfcheck/native_self_check.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder of its own, removed with everything in it when the test ends, passed or not.
class ScratchFolder {
public:
  ScratchFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and the path is only
    // known after the call.
    std::string pattern = (fs::temp_directory_path() / "tessuro-native-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // With an error code remove_all reports failure without throwing, which would end the program
    // from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Two copies would both remove the same folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NativeSelfCheck, WritesEveryFileIntoANewNestedFolder) {
  const ScratchFolder root;
  const fs::path folder = root.path() / "a" / "b" / "native";
  for (int run = 0; run < 2; ++run) {  // the second run replaces every file
    ASSERT_NO_THROW(runNativeSelfCheck(folder));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory entries come in no set order, while the expected list is sorted.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "ejemplo.docx", "ejemplo.html", "ejemplo.md",   "ejemplo.rtf",    "formulas.docx",   "formulas.html", "formulas.md",
        "formulas.png", "formulas.rtf", "impresion.png", "paginacion.txt", "prueba.png", "resultados.json", "texto-nativo.txt"};
    EXPECT_EQ(names, expected);
  }
  const std::string results = slurp(folder / "resultados.json");
  std::smatch m;
  // regex_match has to cover the whole string, so an extra field or a final newline fails. Group 1
  // keeps the page count for the comparison below; the matches point into results, which must stay
  // alive.
  ASSERT_TRUE(std::regex_match(results, m,
                               std::regex(R"(\{"result":"PASS","headings":5,"printPages":(\d+),"parseAndRtfUs":\d+,)"
                                          R"("largeCharacters":\d+,"largeParseUs":\d+,"workingSetBytes":[1-9]\d*\})")))
      << results;
  // One line per page, contiguous from 0, then the end of the drawn first page.
  const std::string pagination = slurp(folder / "paginacion.txt");
  std::istringstream lines(pagination);
  std::string line, firstEnd;
  long expectedStart = 0;
  int pages = 0;
  // For lines "0..120" and "120..250" the expected start goes from 0 to 120 to 250. The loop stops
  // with line still holding the "drawn=" entry, which is compared after it.
  while (std::getline(lines, line) && !line.starts_with("drawn=")) {
    const auto dots = line.find("..");
    ASSERT_NE(dots, std::string::npos) << line;
    EXPECT_EQ(std::stol(line.substr(0, dots)), expectedStart);
    if (pages++ == 0) firstEnd = line.substr(dots + 2);
    expectedStart = std::stol(line.substr(dots + 2));
  }
  EXPECT_EQ(std::to_string(pages), m[1].str());
  EXPECT_EQ(line, "drawn=" + firstEnd);
  EXPECT_NE(pagination.back(), '\n');
  EXPECT_NE(slurp(folder / "texto-nativo.txt").find("Negrita con cursiva anidada"), std::string::npos);
  // Byte 0 of the PNG signature is not a letter; the name follows in bytes 1 to 3.
  EXPECT_EQ(slurp(folder / "impresion.png").substr(1, 3), "PNG");
}

TEST(NativeSelfCheck, AFolderThatCannotBeMadeIsReportedInSpanish) {
  const ScratchFolder root;
  const fs::path file = root.path() / "archivo";
  // The temporary stream closes at the end of this statement, leaving a regular file. No folder
  // can be made beneath a file, whatever the permissions.
  std::ofstream(file) << "x";
  try {
    runNativeSelfCheck(file / "resultados");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "No se pudo crear la carpeta de resultados " + (file / "resultados").string() + ".");
  }
}

TEST(NativeSelfCheck, ExpectNamesTheFailedCheck) {
  EXPECT_NO_THROW(expect(true, "x"));
  try {
    expect(false, "HTML escapado");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Prueba fallida: HTML escapado");
  }
}

}  // namespace
