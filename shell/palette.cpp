#include "shell/palette.h"

namespace {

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
    .pageBackground = colour::kWhite,
    .pageText = {0x24, 0x3B, 0x30},
    .pageHeading = colour::kAccent,
    .pageLink = {0x17, 0x6D, 0x91},
    .pageCode = {0xF3, 0xF5, 0xF1},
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
    .pageBackground = {0x1F, 0x25, 0x21},
    .pageText = {0xD5, 0xDF, 0xD8},
    .pageHeading = {0x7C, 0xC7, 0xA6},
    .pageLink = {0x72, 0xBD, 0xE0},
    .pageCode = {0x2A, 0x31, 0x2C},
};

}  // namespace

const Palette& palette(bool dark) {
  return dark ? kDark : kLight;
}

bool prefersDark(int portalScheme, bool gtkPrefersDark) {
  if (portalScheme == 1) return true;
  if (portalScheme == 2) return false;
  return gtkPrefersDark;
}
