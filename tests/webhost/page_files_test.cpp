// The page build and the executable agree: every file the build writes is carried, byte for
// byte, so that the web view finds each module the page may load (a grammar file left out
// would only show as code without colours).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "res/resources.h"
#include "webhost/assets.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(PageFiles, TheExecutableCarriesEveryFileThePageBuildWrites) {
  const fs::path folder = TESSURO_PAGE_DIR;
  std::set<std::string> built;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (name.ends_with(".js") || name.ends_with(".html") || name.ends_with(".css"))) {
      built.insert(name);
    }
  }
  std::set<std::string> carried;
  for (const webhost::PageFile& file : webhost::kPageFiles) {
    carried.insert(std::string(file.name));
    const std::optional<std::string_view> bytes = res::find(file.id);
    ASSERT_TRUE(bytes) << file.name;
    EXPECT_TRUE(*bytes == bytesOf(folder / file.name)) << file.name;
  }
  const std::optional<std::string_view> channel = res::find(webhost::kChannelScriptId);
  ASSERT_TRUE(channel);
  EXPECT_TRUE(*channel == bytesOf(folder / "channel.js"));
  carried.insert("channel.js");
  EXPECT_EQ(built, carried);
}
