// Any Markdown through all three writers: no crash, no sanitizer report, and the Word parts
// and the page keep their outer structure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/rtf.h"
#include "md/writers/word.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  md::Document document = md::parse(markdown);
  const std::string text = md::writeRtf(document, nullptr, 8500).rtf;
  const std::string page = md::writeHtml(document, nullptr, "t");
  const std::string docx = md::writeDocx(document, nullptr);
  if (!text.ends_with("}") || !page.ends_with("</body></html>") || !docx.starts_with("PK\x03\x04")) std::abort();
  return 0;
}
