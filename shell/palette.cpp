/*
 * Holds the two colour sets, fixed at compile time, and the rule for choosing between them.
 * prefersDark() turns the desktop's settings into a yes or no, and palette() turns that into a
 * reference to one of the two constants, which stays valid for the whole run. The page colours of
 * both sets are taken from the native screen's palettes, so a change there reaches the window too.
 */
#include "shell/palette.h"

#include "native/screen_content.h"

namespace {

// Splits a packed 0xRRGGBB number: 0x181D1A gives {0x18, 0x1D, 0x1A}. Each cast keeps the low
// eight bits, so anything above bit 23 is dropped.
constexpr Colour rgb(std::int32_t value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

constexpr Palette kLight{
    .window = colour::kSidebar,
    .panel = colour::kWhite,
    .accent = colour::kAccent,
    .primaryFill = colour::kAccent,
    .primaryText = colour::kWhite,
    .subtitle = colour::kSubtitle,
    .hint = colour::kHint,
    .documentName = colour::kDocumentName,
    .status = colour::kStatus,
    .zoom = colour::kZoom,
    .listText = colour::kListText,
    .listSelection = {0xDA, 0xE2, 0xD8},
    .listSelectedText = colour::kDocumentName,
    .buttonOutline = colour::kButtonOutline,
    .buttonText = colour::kButtonText,
    .pageBackground = rgb(native::lightScreenPalette().background),
    .pageText = rgb(native::lightScreenPalette().text),
    .pageHeading = rgb(native::lightScreenPalette().heading),
    .pageLink = rgb(native::lightScreenPalette().link),
    .pageCode = rgb(native::lightScreenPalette().codeBackground),
};

constexpr Palette kDark{
    .window = {0x18, 0x1D, 0x1A},
    .panel = {0x1F, 0x25, 0x21},
    .accent = {0x7C, 0xC7, 0xA6},
    .primaryFill = {0x2F, 0x7D, 0x64},
    .primaryText = colour::kWhite,
    .subtitle = {0x93, 0xA3, 0x98},
    .hint = {0x85, 0x92, 0x8A},
    .documentName = {0xE3, 0xEB, 0xE5},
    .status = {0xA1, 0xB0, 0xA6},
    .zoom = {0xC8, 0xD3, 0xCB},
    .listText = {0xC3, 0xCE, 0xC6},
    .listSelection = {0x34, 0x44, 0x3A},
    .listSelectedText = {0xEE, 0xF4, 0xF0},
    .buttonOutline = {0x3C, 0x47, 0x3F},
    .buttonText = {0xDC, 0xE5, 0xDF},
    .pageBackground = rgb(native::darkScreenPalette().background),
    .pageText = rgb(native::darkScreenPalette().text),
    .pageHeading = rgb(native::darkScreenPalette().heading),
    .pageLink = rgb(native::darkScreenPalette().link),
    .pageCode = rgb(native::darkScreenPalette().codeBackground),
};

}  // namespace

const Palette& palette(bool dark) {
  return dark ? kDark : kLight;
}

bool prefersDark(int portalScheme, bool gtkPrefersDark) {
  // An explicit portal choice is tested first, so 2 gives light even when gtkPrefersDark is true;
  // 0 or an unknown value falls through to GTK's setting.
  if (portalScheme == 1) return true;
  if (portalScheme == 2) return false;
  return gtkPrefersDark;
}
