// The "--self-test-web" command of the real executable under the virtual display: the page
// renders in WebKitGTK, and the run's six files are checked as a person would open them.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "tests/shell/fakes.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Both a PASS and a FAIL verdict leave all of these behind, so the tests loop over the list before
// reading any content. web-error.txt is not among them: it is expected to be absent after either
// verdict.
const char* const kResultFiles[] = {"render.json",    "completo.html", "completo.docx",
                                    "web-preview.png", "impresion.pdf", "web-result.json"};

struct Outcome {
  // Stays -1 when the program could not be started or was ended by a signal. Exit statuses run
  // from 0 to 255, so -1 cannot be mistaken for one.
  int exitCode = -1;
  std::string output;
};

// Runs a program with its own cache folder; the exit code and what it printed.
Outcome run(const std::vector<std::string>& arguments, const fs::path& cache) {
  std::vector<char*> argv;
  // The pointers borrow the strings' own buffers, which holds because `arguments` outlives the
  // blocking call below. The list has to end in a null pointer.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // g_environ_setenv takes over the list it is given and returns the one to use, so a single
  // g_strfreev at the end frees it. The copy is made at this moment, so a variable a test has set
  // with g_setenv reaches the program too.
  gchar** environment = g_environ_setenv(g_get_environ(), "XDG_CACHE_HOME", cache.c_str(), TRUE);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  Outcome outcome;
  GError* error = nullptr;
  // Blocks until the program ends, collecting both streams. The search-path flag lets tests name
  // tools such as unzip without a folder.
  if (g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                   &error)) {
    // `status` is the raw wait status, not the exit code: on Linux an exit code of 1 arrives as
    // 256, so it must be unpacked before a test compares it.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // All of standard output comes first, then all of standard error, whatever order they were
    // printed in.
    outcome.output = std::string(out ? out : "") + (err ? err : "");
  } else {
    outcome.output = error->message;
    g_error_free(error);
  }
  g_free(out);
  g_free(err);
  g_strfreev(environment);
  return outcome;
}

// The results folder is only a path at this point; no test creates it, so the run itself has to.
Outcome selfCheck(const fs::path& document, const fs::path& folder, const fs::path& cache) {
  return run({TESSURO_EXECUTABLE, "--self-test-web", document.string(), folder.string()}, cache);
}

// How many pixels of the picture are close to the colour.
int pixelsNear(const fs::path& png, int red, int green, int blue) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  // -1 tells an unreadable picture apart from one without a match (0). Both fail the "greater
  // than" checks of the callers.
  if (!picture) return -1;
  const int channels = gdk_pixbuf_get_n_channels(picture);
  // Rows can be padded, so the start of row y is y * stride and not y * width * channels. The
  // channel count is 3, or 4 with alpha, and alpha is ignored.
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  int count = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      // Each channel may differ by at most 23. For the heading green 0x256c57, red is 37, so 14 to
      // 60 passes. Blended edge pixels beyond that are not counted.
      if (std::abs(p[0] - red) < 24 && std::abs(p[1] - green) < 24 && std::abs(p[2] - blue) < 24) ++count;
    }
  }
  g_object_unref(picture);
  return count;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character after the last hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A plain 60 by 40 picture, 2400 pixels, which is what the callers' threshold of 1500 is measured
// against. The colour is packed as 0xRRGGBBAA, so a final ff means opaque. The ASSERT leaves only
// this helper when it fails; the calling test goes on.
void writePng(const fs::path& path, guint32 rgba) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 60, 40);
  gdk_pixbuf_fill(picture, rgba);
  ASSERT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(picture);
}

// Runs the real program as a separate process, so a test learns about a run only from its exit
// code, its output and the files it leaves.
class SelfCheckRun : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so a machine without a display
    // reports skipped tests and not failures.
    if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  }
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in the order they are declared.
  ScratchFolder scratch;
  fs::path cache = scratch / "cache";
  fs::path results = scratch / "resultados";
};

}  // namespace

TEST_F(SelfCheckRun, ADocumentWithoutErrorsPassesWithValidExports) {
  const fs::path document = scratch / "Notas.md";
  // The text fixes the counts checked below: one inline and one block formula give math 2, and the
  // #, ## and ### lines give three headings. The code block adds to neither.
  writeBytes(document,
             "# Álgebra\n\nLa identidad $e^{i\\pi}+1=0$ y un bloque:\n\n$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\n"
             "## Tabla\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n### Código\n\n```cpp\nint main() {}\n```\n");
  const Outcome outcome = selfCheck(document, results, cache);
  // Fatal on purpose: after a broken run the files parsed below may be absent, and their lines
  // would only add noise to the program's own output.
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  for (const char* name : kResultFiles) EXPECT_TRUE(fs::is_regular_file(results / name)) << name;
  EXPECT_FALSE(fs::exists(results / "web-error.txt"));
  const json verdict = json::parse(readBytes(results / "web-result.json"));
  EXPECT_EQ(verdict["result"], "PASS");
  EXPECT_EQ(verdict["math"], 2);
  EXPECT_EQ(verdict["headings"].size(), 3u);
  // The id is the title in lower case with its accent kept, not reduced to ASCII.
  EXPECT_EQ(verdict["headings"][0]["id"], "álgebra");
  EXPECT_GE(verdict["startupMs"].get<std::int64_t>(), 0);
  json render = json::parse(readBytes(results / "render.json"));
  EXPECT_FALSE(render.contains("result"));
  // The verdict must be the render report plus exactly these two members. Adding them and
  // comparing whole objects also catches a member that was lost or changed on the way.
  render["result"] = "PASS";
  render["omittedPictures"] = json::array();
  EXPECT_EQ(render, verdict);

  // The Word export is a package that opens; the web page carries its formulas as inline SVG.
  const Outcome zip = run({"unzip", "-t", (results / "completo.docx").string()}, cache);
  // `unzip -t` unpacks each member and compares its checksum, so a damaged archive gives a
  // non-zero code. It prints the member names as well, which the next check searches.
  EXPECT_EQ(zip.exitCode, 0) << zip.output;
  EXPECT_NE(zip.output.find("word/document.xml"), std::string::npos);
  const std::string html = readBytes(results / "completo.html");
  EXPECT_GE(occurrences(html, "<svg"), 2u);
  EXPECT_NE(html.find("Álgebra"), std::string::npos);

  const Outcome pdf = run({"pdfinfo", (results / "impresion.pdf").string()}, cache);
  ASSERT_EQ(pdf.exitCode, 0) << pdf.output;
  std::smatch pages;
  // Group 1 holds the digits. The assertion keeps std::stoi from being handed an empty match,
  // which would throw.
  ASSERT_TRUE(std::regex_search(pdf.output, pages, std::regex("Pages: +([0-9]+)")));
  EXPECT_GE(std::stoi(pages[1]), 1);
  EXPECT_FALSE(fs::exists(results / ("impresion.pdf." + std::to_string(getpid()) + ".tmp")));

  // The capture shows the rendered page: the headings' green on white.
  EXPECT_GT(pixelsNear(results / "web-preview.png", 0x25, 0x6c, 0x57), 200);
  EXPECT_GT(pixelsNear(results / "web-preview.png", 255, 255, 255), 10000);
}

// An error in the page's content still lets the run finish: exit code 1 and a FAIL verdict, but
// all result files and no web-error.txt.
TEST_F(SelfCheckRun, AFormulaThatFailsWritesEveryFileAndFails) {
  const fs::path document = scratch / "Roto.md";
  // The second group of \frac is never closed, while $x$ is valid, so exactly one error is
  // expected.
  writeBytes(document, "# Roto\n\nBien: $x$. Mal: $\\frac{a}{b$.\n");
  const Outcome outcome = selfCheck(document, results, cache);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
  for (const char* name : kResultFiles) EXPECT_TRUE(fs::is_regular_file(results / name)) << name;
  EXPECT_FALSE(fs::exists(results / "web-error.txt"));
  const json verdict = json::parse(readBytes(results / "web-result.json"));
  EXPECT_EQ(verdict["result"], "FAIL");
  ASSERT_EQ(verdict["errors"].size(), 1u);
  EXPECT_TRUE(verdict["errors"][0].get<std::string>().starts_with("Fórmula: ")) << verdict["errors"];
}

TEST_F(SelfCheckRun, PicturesBesideTheDocumentAndInASubFolderAreShownAndExported) {
  fs::create_directories(scratch / "viaje" / "fotos de julio");
  writePng(scratch / "viaje" / "rojo.png", 0xd02020ff);
  writePng(scratch / "viaje" / "fotos de julio" / "azul ñ.png", 0x2040d0ff);
  const fs::path document = scratch / "viaje" / "Diario.md";
  // The second address is percent-encoded: %20 is a space and %C3%B1 the two UTF-8 bytes of ñ. It
  // has to be decoded to match the file "azul ñ.png" in its folder.
  writeBytes(document, "# Diario\n\n![rojo](rojo.png)\n\n![azul](fotos%20de%20julio/azul%20%C3%B1.png)\n");
  const Outcome outcome = selfCheck(document, results, cache);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_GT(pixelsNear(results / "web-preview.png", 0xd0, 0x20, 0x20), 1500);
  EXPECT_GT(pixelsNear(results / "web-preview.png", 0x20, 0x40, 0xd0), 1500);
  const std::string html = readBytes(results / "completo.html");
  // Both pictures travel inside the page as data, so the exported HTML does not depend on the
  // files beside the document.
  EXPECT_EQ(occurrences(html, "src=\"data:image/png;base64,"), 2u);
}

TEST_F(SelfCheckRun, NothingButPicturesReachesTheExports) {
  // Secrets a document could name as pictures, absolute and relative, straight or through a
  // link, a device, a FIFO and a text dressed as a picture: none is served, so none can be
  // embedded; the run still writes every file and lists them. A real picture still travels.
  g_setenv("TESSURO_SECRETO", "s3cr3t0-del-entorno-que-no-sale", TRUE);
  fs::create_directories(scratch / "docs");
  writePng(scratch / "docs" / "bueno.png", 0xd02020ff);
  // /proc/self is resolved by whichever process opens it, so inside the program this link leads to
  // its own environment, which holds the variable set above.
  fs::create_symlink("/proc/self/environ", scratch / "docs" / "enlace.png");
  writeBytes(scratch / "docs" / "texto.png", "s3cr3t0-del-archivo-que-no-sale\n");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here; /dev/zero,
  // named below, never ends. Reading either as a picture would hang the run.
  ASSERT_EQ(::mkfifo((scratch / "docs" / "tubo.png").c_str(), 0600), 0);
  std::string climb;
  // One "../" for each folder below the root: /tmp/a/docs gives "../../../", so the relative
  // address climbs to the root wherever the scratch folder lies. The cast to void only marks
  // `part` as used.
  for (const fs::path& part : (scratch / "docs").relative_path()) climb += (void(part), "../");
  const std::vector<std::string> addresses = {
      "/proc/self/environ", climb + "proc/self/environ", "/etc/passwd", climb + "etc/passwd",
      "enlace.png",         "/dev/zero",                 "tubo.png",    "texto.png",
  };
  std::string markdown = "# Fuga\n\n![bueno](bueno.png)\n\n";
  // The alt texts are numbered alt0 to alt7 after the eight addresses, which lets the end of the
  // test look for them by name.
  for (std::size_t i = 0; i < addresses.size(); ++i)
    markdown += "![alt" + std::to_string(i) + "](" + addresses[i] + ")\n\n";
  markdown += "<img src=\"/proc/self/environ\" alt=\"crudo\">\n";
  writeBytes(scratch / "docs" / "Fuga.md", markdown);

  // `timeout` kills the program after 120 seconds, so a run stuck on a device or FIFO fails the
  // test instead of blocking the suite.
  const Outcome outcome =
      run({"timeout", "-s", "KILL", "120", TESSURO_EXECUTABLE, "--self-test-web", (scratch / "docs" / "Fuga.md").string(),
           results.string()},
          cache);
  // Done before the assertion below, which may leave the test early; otherwise the variable would
  // pass on to programs started by later tests.
  g_unsetenv("TESSURO_SECRETO");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  for (const char* name : kResultFiles) EXPECT_TRUE(fs::is_regular_file(results / name)) << name;
  const json verdict = json::parse(readBytes(results / "web-result.json"));
  EXPECT_EQ(verdict["result"], "PASS");
  std::vector<std::string> omitted;
  for (const json& picture : verdict["omittedPictures"]) omitted.push_back(picture["src"]);
  std::sort(omitted.begin(), omitted.end());
  // Holds /proc/self/environ once, from the Markdown picture. The raw <img> tag with the same
  // address is therefore not expected in the list, though its alt text is looked for in the
  // exports. Both sides are sorted because the order is not under test.
  std::vector<std::string> expected = addresses;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(omitted, expected);

  const std::string html = readBytes(results / "completo.html");
  // `unzip -p` prints the unpacked contents of every member. Searching the .docx bytes directly
  // would miss text that is stored compressed.
  const std::string word = run({"unzip", "-p", (results / "completo.docx").string()}, cache).output;
  EXPECT_EQ(occurrences(html, "src=\"data:image/png;base64,"), 1u);
  const std::string passwd = readBytes("/etc/passwd").substr(0, 30);
  for (const std::string& secret : {std::string("s3cr3t0-del-"), passwd, std::string("TESSURO_SECRETO")}) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(secret.data()), secret.size());
    // The last group of four can change with the bytes that follow, so it is dropped.
    // "s3cr3t0-del-" has 12 bytes and 16 encoded characters; the 12 kept stand for its first 9
    // bytes.
    const std::string base64(encoded, std::strlen(encoded) - 4);  // whole groups only
    g_free(encoded);
    for (const std::string* exported : {&html, &word}) {
      EXPECT_EQ(exported->find(secret), std::string::npos) << secret;
      EXPECT_EQ(exported->find(base64), std::string::npos) << secret;
    }
  }
  // Each left-out picture keeps its alt text in both exports.
  for (const char* alt : {"alt0", "alt7", "crudo"}) {
    EXPECT_NE(html.find(alt), std::string::npos) << alt;
    EXPECT_NE(word.find(alt), std::string::npos) << alt;
  }
}

TEST_F(SelfCheckRun, APictureThePageCannotShowLeavesItsAltTextAndEveryExportIsWritten) {
  // A missing file and a web address (the page's policy blocks those): both show their alt
  // text, both exports are written without them, and the run passes with them listed.
  writePng(scratch / "rojo.png", 0xd02020ff);
  const fs::path document = scratch / "Insignias.md";
  writeBytes(document,
             "# Insignias\n\n![rojo](rojo.png)\n\n![falta la foto](ausente.png)\n\n"
             "![estado de la compilación](https://example.com/badge.svg)\n");
  const Outcome outcome = selfCheck(document, results, cache);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  for (const char* name : kResultFiles) EXPECT_TRUE(fs::is_regular_file(results / name)) << name;
  const json verdict = json::parse(readBytes(results / "web-result.json"));
  EXPECT_EQ(verdict["result"], "PASS");
  ASSERT_EQ(verdict["omittedPictures"].size(), 2u) << verdict;
  const std::string html = readBytes(results / "completo.html");
  EXPECT_EQ(occurrences(html, "src=\"data:image/png;base64,"), 1u);
  // The address of the missing picture must go as well, so no broken reference is left in the
  // exported page.
  EXPECT_EQ(html.find("ausente.png"), std::string::npos);
  EXPECT_NE(html.find("falta la foto"), std::string::npos);
  EXPECT_NE(html.find("estado de la compilación"), std::string::npos);
  const std::string word = run({"unzip", "-p", (results / "completo.docx").string(), "word/document.xml"}, cache).output;
  EXPECT_NE(word.find("falta la foto"), std::string::npos);
  EXPECT_NE(word.find("estado de la compilación"), std::string::npos);
  // On the page the alt text stands where the picture would be (dark text, not a broken icon).
  EXPECT_GT(pixelsNear(results / "web-preview.png", 0x5b, 0x6b, 0x61), 30);
}

TEST_F(SelfCheckRun, ADocumentWithNothingToShowPassesWithABlankPageInEveryExport) {
  // Three ways to have nothing to show: no bytes at all, only a UTF-8 byte order mark, and only an
  // HTML comment.
  const std::pair<const char*, std::string> documents[] = {
      {"vacio.md", ""}, {"bom.md", "\xEF\xBB\xBF"}, {"comentario.md", "<!-- nada -->\n"}};
  for (const auto& [name, bytes] : documents) {
    SCOPED_TRACE(name);
    // Without this, files left by the previous document could satisfy the checks for a run that
    // wrote nothing.
    fs::remove_all(results);
    writeBytes(scratch / name, bytes);
    const Outcome outcome = selfCheck(scratch / name, results, cache);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* file : kResultFiles) EXPECT_TRUE(fs::is_regular_file(results / file)) << file;
    EXPECT_EQ(json::parse(readBytes(results / "web-result.json"))["result"], "PASS");
    const Outcome pdf = run({"pdfinfo", (results / "impresion.pdf").string()}, cache);
    // The newline right after the 1 rules out counts such as 10; a blank document must print as
    // exactly one page.
    EXPECT_NE(pdf.output.find("Pages:           1\n"), std::string::npos) << pdf.output;
    EXPECT_EQ(run({"unzip", "-t", (results / "completo.docx").string()}, cache).exitCode, 0);
  }
}
