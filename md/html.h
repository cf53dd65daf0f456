// HTML output of the document engine.
#pragma once

#include <string>
#include <string_view>

namespace md {

class Html {
public:
  // XML text escaping shared by every XML and HTML writer: & < > " ' become entities,
  // tab, line feed and carriage return are kept, other bytes below 0x20 are dropped,
  // all other bytes (multi-byte characters included) are kept.
  static std::string escape(std::string_view text);
};

}  // namespace md
