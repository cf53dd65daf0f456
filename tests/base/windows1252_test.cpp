#include <gtest/gtest.h>

#include <string>

#include "base/windows1252.h"

namespace {

// Both decoders read the one table: the high controls, the undefined bytes kept as C1
// controls, and bytes from 0xA0 as their own code points.
TEST(Windows1252, DecodesToUtf8AndUtf16Alike) {
  const std::string bytes = "a\x80\x81\x8D\x9F\xA0\xE9\xFF";
  EXPECT_EQ(base::windows1252ToUtf16(bytes), u"a\u20AC\u0081\u008D\u0178\u00A0\u00E9\u00FF");
  EXPECT_EQ(base::windows1252ToUtf8(bytes), "a\u20AC\u0081\u008D\u0178\u00A0\u00E9\u00FF");
}

}  // namespace
