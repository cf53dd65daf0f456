// The accent commands of the formula engine: each one record with the names the parser
// accepts and the forms the serializers draw, so the two cannot drift apart.
#pragma once

#include <array>
#include <string_view>

namespace md::math {

struct AccentCommand {
  std::array<std::u16string_view, 2> names;  // without backslash; an unused name is empty
  const char* barPosition;                   // "top" or "bot" for a bar object, null for an accent object
  char16_t officeCharacter;                  // the combining character of an accent object
  const char* mathmlElement;                 // "mover" or "munder"
  char16_t mathmlCharacter;                  // the spacing character MathML stretches
};

inline constexpr AccentCommand kAccents[] = {
    {{u"overline", u"bar"}, "top", 0, "mover", 0x00AF},
    {{u"underline", {}}, "bot", 0, "munder", 0x00AF},
    {{u"hat", u"widehat"}, nullptr, 0x0302, "mover", 0x02C6},
    {{u"vec", {}}, nullptr, 0x20D7, "mover", 0x2192},
    {{u"dot", {}}, nullptr, 0x0307, "mover", 0x02D9},
    {{u"ddot", {}}, nullptr, 0x0308, "mover", 0x00A8},
    {{u"tilde", u"widetilde"}, nullptr, 0x0303, "mover", 0x02DC},
    {{u"breve", {}}, nullptr, 0x0306, "mover", 0x02D8},
    {{u"check", u"widecheck"}, nullptr, 0x030C, "mover", 0x02C7},
    {{u"acute", {}}, nullptr, 0x0301, "mover", 0x00B4},
    {{u"grave", {}}, nullptr, 0x0300, "mover", 0x0060},
    {{u"mathring", {}}, nullptr, 0x030A, "mover", 0x02DA},
    {{u"dddot", {}}, nullptr, 0x20DB, "mover", 0x20DB},
};

// The record of an accent command's name, or null when no accent has that name.
inline const AccentCommand* findAccent(std::u16string_view name) {
  for (const AccentCommand& accent : kAccents) {
    for (const std::u16string_view known : accent.names) {
      if (!known.empty() && known == name) return &accent;
    }
  }
  return nullptr;
}

}  // namespace md::math
