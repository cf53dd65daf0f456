// The web view host's logic that needs no display: the page files' cache folder, the scheme's
// paths and content types, the failure text.
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/shell/fakes.h"
#include "webhost/assets.h"
#include "webhost/failure.h"
#include "webhost/scheme.h"

namespace fs = std::filesystem;
using namespace webhost;

namespace {

std::vector<Asset> sampleAssets(std::string_view reader = "<html>") {
  return {{"reader.html", reader}, {"reader.js", "post()"}, {"reader.css", "body{}"}};
}

}  // namespace

TEST(CacheKey, IsFnv1aOverAllBytesInOrderWithoutNames) {
  EXPECT_EQ(cacheKey({}), 14695981039346656037ull);
  EXPECT_EQ(cacheKey({{"x", "a"}}), 0xaf63dc4c8601ec8cull);  // FNV-1a 64 of "a"
  EXPECT_EQ(cacheKey({{"one", "ab"}, {"two", "c"}}), cacheKey({{"other", "a"}, {"names", "bc"}}));
  EXPECT_NE(cacheKey({{"a", "ab"}, {"b", "c"}}), cacheKey({{"a", "c"}, {"b", "ab"}}));
}

TEST(PageFiles, AreReadInTheirOrderAndAMissingOneIsAnError) {
  const std::vector<Asset> assets = readPageFiles([](int) { return std::optional<std::string_view>("x"); });
  ASSERT_EQ(assets.size(), 8u);
  EXPECT_EQ(assets.front().name, "reader.html");
  EXPECT_EQ(assets.back().name, "emoji.js");
  try {
    readPageFiles([](int id) { return id == 206 ? std::nullopt : std::optional<std::string_view>("x"); });
    FAIL() << "a missing resource must be refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Falta un componente del visor.");
  }
}

TEST(ProductFolder, NeedsTheCacheFolder) {
  EXPECT_EQ(productFolder("/home/ana/.cache"), fs::path("/home/ana/.cache/Tessuro"));
  EXPECT_EQ(profileFolder(productFolder("/c")), fs::path("/c/Tessuro/WebProfile"));
  EXPECT_THROW(productFolder(""), std::runtime_error);
}

TEST(ExtractAssets, WritesOnceAndRewritesOnlyFilesOfAnotherSize) {
  ScratchFolder scratch;
  const std::vector<Asset> assets = sampleAssets();
  const fs::path folder = extractAssets(scratch.path(), assets);
  EXPECT_EQ(folder, scratch.path() / ("assets-" + std::to_string(cacheKey(assets))));
  EXPECT_EQ(readBytes(folder / "reader.js"), "post()");

  // A second start finds every file with its size and writes nothing.
  const auto written = fs::last_write_time(folder / "reader.css");
  fs::last_write_time(folder / "reader.css", written - std::chrono::hours(1));
  extractAssets(scratch.path(), assets);
  EXPECT_EQ(fs::last_write_time(folder / "reader.css"), written - std::chrono::hours(1));

  // A truncated file is written again; one of the same size is trusted as it is.
  writeBytes(folder / "reader.html", "<h");
  writeBytes(folder / "reader.css", "XXXXXX");
  extractAssets(scratch.path(), assets);
  EXPECT_EQ(readBytes(folder / "reader.html"), "<html>");
  EXPECT_EQ(readBytes(folder / "reader.css"), "XXXXXX");

  // Other contents give another folder; the old one stays.
  const fs::path changed = extractAssets(scratch.path(), sampleAssets("<html lang=es>"));
  EXPECT_NE(changed, folder);
  EXPECT_TRUE(fs::exists(folder / "reader.html"));
  EXPECT_EQ(readBytes(changed / "reader.html"), "<html lang=es>");
}

TEST(ExtractAssets, ReportsAFolderThatCannotBeMade) {
  ScratchFolder scratch;
  writeBytes(scratch / "file", "x");
  EXPECT_THROW(extractAssets(scratch.path() / "file", sampleAssets()), std::exception);
}

TEST(SchemeRequest, ServesEachHostOnlyInsideItsFolder) {
  const fs::path app = "/cache/Tessuro/assets-1";
  const fs::path root = "/";
  struct Case {
    const char* uri;
    std::optional<fs::path> file;
    bool crossOrigin = false;
  };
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
    ASSERT_EQ(resolved.has_value(), c.file.has_value());
    if (!resolved) continue;
    EXPECT_EQ(resolved->path, *c.file);
    EXPECT_EQ(resolved->allowCrossOrigin, c.crossOrigin);
  }
  // Without an open document the document host serves nothing.
  EXPECT_FALSE(resolveSchemeRequest("tessuro://doc/etc/hosts", app, {}));
}

TEST(SchemeFileOpen, OpensOnlyRegularFilesAndNeverWaits) {
  ScratchFolder scratch;
  writeBytes(scratch / "foto.png", "PNG!");
  std::optional<OpenFile> file = openRegularFile(scratch / "foto.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 4);
  char bytes[8] = {};
  EXPECT_EQ(::read(file->descriptor(), bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "PNG!");
  EXPECT_EQ(fcntl(file->descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  // An endless device, a FIFO without a writer (its plain open would wait for one), a folder
  // and a missing file are all refused, at once.
  ASSERT_EQ(::mkfifo((scratch / "tubo.png").c_str(), 0600), 0);
  fs::create_directory(scratch / "carpeta.png");
  for (const fs::path& refused : {fs::path("/dev/zero"), scratch / "tubo.png", scratch / "carpeta.png",
                                  scratch / "falta.png"}) {
    EXPECT_FALSE(openRegularFile(refused)) << refused;
  }

  // The descriptor is closed with the object unless it was released.
  const int descriptor = file->descriptor();
  { std::optional<OpenFile> gone = std::move(file); }
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  std::optional<OpenFile> kept = openRegularFile(scratch / "foto.png");
  ASSERT_TRUE(kept);
  const int released = kept->release();
  kept.reset();
  EXPECT_NE(fcntl(released, F_GETFD), -1);
  ::close(released);
}

TEST(SchemeRequest, AnswersWithTheContentTypeOfTheExtension) {
  const auto page = resolveSchemeRequest("tessuro://app/reader.html", "/a", "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->contentType, "text/html");
  EXPECT_EQ(contentType("math.js"), "text/javascript");  // module scripts are refused otherwise
  EXPECT_EQ(contentType("reader.css"), "text/css");
  EXPECT_EQ(contentType("Foto.JPG"), "image/jpeg");
  EXPECT_EQ(contentType("dibujo.svg"), "image/svg+xml");
  EXPECT_EQ(contentType("Makefile"), "application/octet-stream");
}

TEST(FailureText, CarriesTheCodeUnsignedAndTheHint) {
  EXPECT_EQ(failureText(2147500037u, "No se pudo iniciar el motor de lectura"),
            "No se pudo iniciar el motor de lectura (2147500037). Si falta WebKitGTK, instala el paquete "
            "libwebkit2gtk-4.1-0.");
}
