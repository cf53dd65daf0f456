// The web view host's logic that needs no display: the page files' cache folder, the scheme's
// paths and content types, the failure text.
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/shell/fakes.h"
#include "webhost/assets.h"
#include "webhost/engine_environment.h"
#include "webhost/failure.h"
#include "webhost/scheme.h"

namespace fs = std::filesystem;
using namespace webhost;

namespace {

// Only the reader's text can vary, which is enough to give a list another cache key. The default
// texts are six bytes each, a size the extraction test relies on.
std::vector<Asset> sampleAssets(std::string_view reader = "<html>") {
  return {{"reader.html", reader}, {"reader.js", "post()"}, {"reader.css", "body{}"}};
}

}  // namespace

TEST(CacheKey, IsFnv1aOverAllBytesInOrderWithoutNames) {
  // With no assets no byte is hashed, so the result is the starting value of 64-bit FNV-1a.
  EXPECT_EQ(cacheKey({}), 14695981039346656037ull);
  EXPECT_EQ(cacheKey({{"x", "a"}}), 0xaf63dc4c8601ec8cull);  // FNV-1a 64 of "a"
  // Both lists run together as "abc", so neither the names nor the place where one file ends and
  // the next begins enters the key.
  EXPECT_EQ(cacheKey({{"one", "ab"}, {"two", "c"}}), cacheKey({{"other", "a"}, {"names", "bc"}}));
  // The same two pieces in the other order give "abc" and "cab", which must not share a cache
  // folder.
  EXPECT_NE(cacheKey({{"a", "ab"}, {"b", "c"}}), cacheKey({{"a", "c"}, {"b", "ab"}}));
}

TEST(PageFiles, AreReadInTheirOrderAndAMissingOneIsAnError) {
  // The lookup answers "x" for every id, so the test depends on the list of page files and its
  // order, not on the resources themselves.
  const std::vector<Asset> assets = readPageFiles([](int) { return std::optional<std::string_view>("x"); });
  ASSERT_EQ(assets.size(), kPageFiles.size());
  EXPECT_EQ(assets.front().name, "reader.html");
  EXPECT_EQ(assets.back().name, "grammars-24.js");
  // Caught by hand because the message is compared too, which EXPECT_THROW alone would not do. An
  // exception of another type leaves the try block and fails the test.
  try {
    // A single gap in an otherwise complete set is enough: the whole read throws instead of
    // returning a shorter list.
    readPageFiles([](int id) { return id == 206 ? std::nullopt : std::optional<std::string_view>("x"); });
    FAIL() << "a missing resource must be refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Falta un componente del visor.");
  }
}

TEST(ProductFolder, NeedsTheCacheFolder) {
  EXPECT_EQ(productFolder("/home/ana/.cache"), fs::path("/home/ana/.cache/Tessuro"));
  EXPECT_EQ(profileFolder(productFolder("/c")), fs::path("/c/Tessuro/WebProfile"));
  // Joining onto an empty path would give the relative path "Tessuro", which depends on the
  // working folder, so an empty cache folder throws.
  EXPECT_THROW(productFolder(""), std::runtime_error);
}

// The cache key picks the folder, and inside it the size of each file decides whether it is
// written. The steps build on each other: each call finds the folder as the one before left it.
TEST(ExtractAssets, WritesOnceAndRewritesOnlyFilesOfAnotherSize) {
  ScratchFolder scratch;
  const std::vector<Asset> assets = sampleAssets();
  const fs::path folder = extractAssets(scratch.path(), assets, cacheKey(assets));
  // The folder name carries the key in decimal, so a given set of contents leads back to the same
  // folder on every start.
  EXPECT_EQ(folder, scratch.path() / ("assets-" + std::to_string(cacheKey(assets))));
  EXPECT_EQ(readBytes(folder / "reader.js"), "post()");

  // A second start finds every file with its size and writes nothing.
  const auto written = fs::last_write_time(folder / "reader.css");
  // Setting the time back an hour makes a rewrite visible even where the file clock is too coarse
  // to tell two quick writes apart.
  fs::last_write_time(folder / "reader.css", written - std::chrono::hours(1));
  extractAssets(scratch.path(), assets, cacheKey(assets));
  EXPECT_EQ(fs::last_write_time(folder / "reader.css"), written - std::chrono::hours(1));

  // A truncated file is written again; one of the same size is trusted as it is.
  writeBytes(folder / "reader.html", "<h");
  // Six bytes, as many as "body{}", so the size comparison cannot tell them apart. The "<h" above
  // has two bytes instead of six and is replaced.
  writeBytes(folder / "reader.css", "XXXXXX");
  extractAssets(scratch.path(), assets, cacheKey(assets));
  EXPECT_EQ(readBytes(folder / "reader.html"), "<html>");
  EXPECT_EQ(readBytes(folder / "reader.css"), "XXXXXX");

  // Other contents give another folder; the old one stays.
  const std::vector<Asset> other = sampleAssets("<html lang=es>");
  // Only the reader's text differs, yet all the files go to a new folder, because the key covers
  // the whole list.
  const fs::path changed = extractAssets(scratch.path(), other, cacheKey(other));
  EXPECT_NE(changed, folder);
  EXPECT_TRUE(fs::exists(folder / "reader.html"));
  EXPECT_EQ(readBytes(changed / "reader.html"), "<html lang=es>");
}

TEST(ExtractAssets, ReportsAFolderThatCannotBeMade) {
  ScratchFolder scratch;
  writeBytes(scratch / "file", "x");
  // A regular file stands where the parent folder should be, so no folder can be made beneath it.
  // The key is plain input here and need not match the contents. Any standard exception is
  // accepted, since the error may come from the file system library.
  EXPECT_THROW(extractAssets(scratch.path() / "file", sampleAssets(), 1), std::exception);
}

// The host chooses the folder: app leads into the page files and doc into the root of the open
// document. Each path is decoded before it is judged, so an escaped ".." counts the same as a
// plain one.
TEST(SchemeRequest, ServesEachHostOnlyInsideItsFolder) {
  const fs::path app = "/cache/Tessuro/assets-1";
  const fs::path root = "/";
  struct Case {
    const char* uri;
    // Empty means that the address must be refused.
    std::optional<fs::path> file;
    bool crossOrigin = false;
  };
  // The accepted rows show that the host ignores case, that query and fragment are cut off, and
  // that "." and doubled slashes vanish. The refused ones cover "..", also with its dots or
  // slashes escaped, a zero byte, an address without a file, and a foreign host or scheme.
  const Case cases[] = {
      {"tessuro://app/reader.html", app / "reader.html"},
      {"tessuro://app/math.js?v=2#x", app / "math.js"},
      {"tessuro://APP/reader.css", app / "reader.css"},
      {"tessuro://doc/home/ana/Notas%20de%20clase/foto%C3%B1.png", fs::path("/home/ana/Notas de clase/fotoñ.png"), true},
      {"tessuro://doc/home/ana/./img//a.png", fs::path("/home/ana/img/a.png"), true},
      {"tessuro://app/../etc/passwd", std::nullopt},
      {"tessuro://app/%2e%2e/etc/passwd", std::nullopt},
      {"tessuro://app/a/%2E%2E%2F%2E%2E/etc/passwd", std::nullopt},
      {"tessuro://doc/home/..%2f..%2fetc", std::nullopt},
      {"tessuro://doc/a%00b.png", std::nullopt},
      {"tessuro://app/", std::nullopt},
      {"tessuro://app", std::nullopt},
      {"tessuro://evil/reader.html", std::nullopt},
      {"https://app/reader.html", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto resolved = resolveSchemeRequest(c.uri, app, root);
    // Must be an ASSERT: it guarantees that c.file holds a value whenever the lines below read it.
    ASSERT_EQ(resolved.has_value(), c.file.has_value());
    if (!resolved) continue;
    EXPECT_EQ(resolved->path, *c.file);
    EXPECT_EQ(resolved->allowCrossOrigin, c.crossOrigin);
  }
  // Without an open document the document host serves nothing.
  EXPECT_FALSE(resolveSchemeRequest("tessuro://doc/etc/hosts", app, {}));
}

// Covers both halves of the type: which paths may be opened at all, and who closes the descriptor
// afterwards.
TEST(SchemeFileOpen, OpensOnlyRegularFilesAndNeverWaits) {
  ScratchFolder scratch;
  writeBytes(scratch / "foto.png", "PNG!");
  std::optional<OpenFile> file = openRegularFile(scratch / "foto.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 4);
  char bytes[8] = {};
  // Asks for eight bytes and gets four, which shows that the descriptor stands at the start of the
  // file and that the file ends where size() says.
  EXPECT_EQ(::read(file->descriptor(), bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "PNG!");
  // The flag closes the descriptor on exec, so programs started later do not inherit it.
  EXPECT_EQ(fcntl(file->descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  // An endless device, a FIFO without a writer (its plain open would wait for one), a folder
  // and a missing file are all refused, at once.
  ASSERT_EQ(::mkfifo((scratch / "tubo.png").c_str(), 0600), 0);
  fs::create_directory(scratch / "carpeta.png");
  for (const fs::path& refused : {fs::path("/dev/zero"), scratch / "tubo.png", scratch / "carpeta.png",
                                  scratch / "falta.png"}) {
    // An open that waited for the FIFO's writer would hang the test here instead of failing it.
    EXPECT_FALSE(openRegularFile(refused)) << refused;
  }

  // The descriptor is closed with the object unless it was released.
  const int descriptor = file->descriptor();
  { std::optional<OpenFile> gone = std::move(file); }
  // F_GETFD fails on a closed descriptor. Nothing may open a file between the closing and this
  // line, or the same number could be in use again.
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  std::optional<OpenFile> kept = openRegularFile(scratch / "foto.png");
  ASSERT_TRUE(kept);
  // After release() the caller owns the descriptor: reset() leaves it open, and the test has to
  // close it itself.
  const int released = kept->release();
  kept.reset();
  EXPECT_NE(fcntl(released, F_GETFD), -1);
  ::close(released);
}

TEST(DocumentHost, ServesOnlyPicturesKnownByTheirFirstBytes) {
  ScratchFolder scratch;
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR";
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* type;
  };
  // The webp, bmp, ico and avif rows give their length because a string made from a plain literal
  // ends at its first zero byte. For SVG the root element counts, with or without a prefix, after
  // a byte order mark, XML declaration, comment and DOCTYPE; an svg inside html does not. The
  // letters "BM" alone do not make a bitmap.
  const Case cases[] = {
      {"foto.txt", png, 200, "image/png"},  // the bytes decide, not the name
      {"a.jpg", "\xFF\xD8\xFF\xE0rest", 200, "image/jpeg"},
      {"a.gif", "GIF89a....", 200, "image/gif"},
      {"a.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), 200, "image/webp"},
      {"a.bmp", std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), 200, "image/bmp"},
      {"a.ico", std::string("\0\0\1\0\1\0\x10\x10", 8), 200, "image/x-icon"},
      {"a.avif", std::string("\0\0\0\x1C" "ftypavif\0\0\0\0avifmif1", 24), 200, "image/avif"},
      {"a.svg", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE svg [<!ENTITY a \"b\">]>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       200, "image/svg+xml"},
      {"b.svg", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">", 200, "image/svg+xml"},
      {"passwd.png", "root:x:0:0:root:/root:/bin/bash\n", 403, ""},
      {"pagina.svg", "<html><svg></svg></html>", 403, ""},
      {"texto.bmp", "BM y un texto cualquiera", 403, ""},
      {"svgfalso.svg", "<svgx>", 403, ""},
      {"vacio.png", "", 403, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(scratch / c.name, c.bytes);
    DocumentAnswer answer = answerDocumentFile(scratch / c.name);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.contentType, c.type);
    ASSERT_EQ(answer.file.has_value(), c.status == 200);
    if (!answer.file) continue;
    // One byte more than the file holds, so a read that returns exactly the file's size also shows
    // that nothing follows.
    std::string read(c.bytes.size() + 1, '\0');  // the answer starts at the first byte
    EXPECT_EQ(::read(answer.file->descriptor(), read.data(), read.size()), static_cast<ssize_t>(c.bytes.size()));
    EXPECT_EQ(read.substr(0, c.bytes.size()), c.bytes);
  }
}

TEST(DocumentHost, RefusesTheSystemFoldersEvenThroughALinkAndTellsMissingFromRefused) {
  ScratchFolder scratch;
  // The links lie in an ordinary folder and have picture names, so only following them shows that
  // they lead into a system folder.
  fs::create_symlink("/proc/self/environ", scratch / "entorno.png");
  fs::create_symlink("/dev/zero", scratch / "cero.png");
  fs::create_symlink("/etc/passwd", scratch / "claves.png");
  ASSERT_EQ(::mkfifo((scratch / "tubo.png").c_str(), 0600), 0);
  fs::create_directory(scratch / "carpeta.png");
  struct Case {
    fs::path path;
    int status;
  };
  // What exists but may not be served gives 403; what does not exist gives 404, also when its
  // folder is missing.
  const Case cases[] = {
      {"/proc/self/environ", 403}, {"/proc/self/exe", 403}, {"/sys/kernel/notes", 403},
      {"/dev/zero", 403},          {"/etc/passwd", 403},    {scratch / "entorno.png", 403},
      {scratch / "cero.png", 403}, {scratch / "claves.png", 403}, {scratch / "tubo.png", 403},
      {scratch / "carpeta.png", 403}, {scratch / "falta.png", 404}, {scratch / "falta" / "a.png", 404},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answerDocumentFile(c.path).status, c.status) << c.path;
    EXPECT_FALSE(answerDocumentFile(c.path).file) << c.path;
  }
  EXPECT_TRUE(isSystemPath("/proc/../proc/1/environ"));
  EXPECT_FALSE(isSystemPath("/home/ana/proc/a.png"));
  // "/procesos" begins with the letters of "/proc" but is another folder, so whole path components
  // have to be compared.
  EXPECT_FALSE(isSystemPath("/procesos/a.png"));
}

TEST(SchemeRequest, DecodesEscapesToTheBytesOfAnyFolderName) {
  // A folder named in Latin-1 (byte E9), as the base address of its document carries it.
  const auto latin = resolveSchemeRequest("tessuro://doc/home/ana/caf%E9/foto.png", "/a", "/");
  ASSERT_TRUE(latin);
  // E9 on its own is not valid UTF-8. The decoder must pass the byte on unchanged, or the folder
  // on disk would not be found.
  EXPECT_EQ(latin->path, fs::path("/home/ana/caf\xE9/foto.png"));
  EXPECT_EQ(resolveSchemeRequest("tessuro://doc/caf%C3%A9.png", "/a", "/")->path, fs::path("/caf\xC3\xA9.png"));
}

TEST(SchemeRequest, AnswersWithTheContentTypeOfTheExtension) {
  const auto page = resolveSchemeRequest("tessuro://app/reader.html", "/a", "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->contentType, "text/html");
  EXPECT_EQ(contentType("math.js"), "text/javascript");  // module scripts are refused otherwise
  EXPECT_EQ(contentType("reader.css"), "text/css");
  // The extension is compared without regard to case; a name without one, as in the last check,
  // gets the general binary type.
  EXPECT_EQ(contentType("Foto.JPG"), "image/jpeg");
  EXPECT_EQ(contentType("dibujo.svg"), "image/svg+xml");
  EXPECT_EQ(contentType("Makefile"), "application/octet-stream");
}

TEST(FailureText, CarriesTheCodeUnsignedAndTheHint) {
  // The code is larger than 2147483647, so printed as a signed 32-bit number it would come out as
  // -2147467259.
  EXPECT_EQ(failureText(2147500037u, "No se pudo iniciar el motor de lectura"),
            "No se pudo iniciar el motor de lectura (2147500037). Si falta WebKitGTK, instala el paquete "
            "libwebkit2gtk-4.1-0.");
}

// The scope has to remember which variables it set itself, since at its end a variable that was
// there before must be left alone.
TEST(ScopedEnvironment, SetsOnlyWhatIsMissingAndRemovesExactlyThatAgain) {
  setenv("TESSURO_TEST_USER", "mine", 1);
  unsetenv("TESSURO_TEST_NEW");
  {
    const ScopedEnvironment scope({{"TESSURO_TEST_USER", "engine"}, {"TESSURO_TEST_NEW", "1"}});
    EXPECT_STREQ(getenv("TESSURO_TEST_USER"), "mine");  // the user's value wins
    EXPECT_STREQ(getenv("TESSURO_TEST_NEW"), "1");
  }
  // Nothing started afterwards inherits the switch, and the user's own value is still there.
  EXPECT_EQ(getenv("TESSURO_TEST_NEW"), nullptr);
  EXPECT_STREQ(getenv("TESSURO_TEST_USER"), "mine");
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("TESSURO_TEST_USER");
}

TEST(WebProcessSwitches, AnswerTheGpuQuestionOnlyOnAMachineWithoutRenderNode) {
  ScratchFolder scratch;
  // A folder that does not exist counts as having no render node and raises no error.
  EXPECT_FALSE(hasRenderNode(scratch.path() / "missing"));
  EXPECT_FALSE(hasRenderNode(scratch.path()));
  writeBytes(scratch.path() / "card0", "");
  EXPECT_FALSE(hasRenderNode(scratch.path()));  // a display device alone renders nothing for the engine
  // An empty regular file is enough, so the check goes by the name of the entry and does not open
  // a device.
  writeBytes(scratch.path() / "renderD128", "");
  EXPECT_TRUE(hasRenderNode(scratch.path()));

  EXPECT_TRUE(webProcessSwitches(true).empty());
  const std::vector<EnvironmentSwitch> none = webProcessSwitches(false);
  // Must stop the test on failure, because the lines below index both entries.
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0].name, "WEBKIT_DISABLE_DMABUF_RENDERER");
  EXPECT_EQ(none[1].name, "WEBKIT_WEB_RENDER_DEVICE_FILE");
  EXPECT_FALSE(none[1].value.empty());  // an empty value would make the engine ask its display
  // The value has to name a path that does not exist, so that no device can be opened through it.
  EXPECT_FALSE(fs::exists(none[1].value));
}
