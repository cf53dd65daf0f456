// Arbitrary bytes through the parser, the rewrites, plain text and slugs.
#include "md/document.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  md::Document doc = md::parse(markdown);
  const std::string text = md::plain(doc.root());
  volatile std::size_t sink = md::slug(text).size();
  (void)sink;
  return 0;
}
