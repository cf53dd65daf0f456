// The window's geometry in device-independent pixels (GTK logical pixels): where every control
// goes, which bands are painted and where every painted label is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

inline constexpr int kMinWindowWidth = 790;
inline constexpr int kMinWindowHeight = 500;
inline constexpr int kToolbarHeight = 80;
inline constexpr int kStatusBandHeight = 32;
inline constexpr int kFindBarShift = 47;
inline constexpr int kHeadingRowHeight = 31;

struct WindowLayout {
  Rect open, exportButton, print, find;  // toolbar buttons 101 to 104
  Rect findBox, findNext, findClose;
  Rect headingList;
  Rect contentHost;
  Rect zoomOut, zoomIn;  // buttons 105 and 106
};

// width and height: the client area in DIP.
WindowLayout layoutWindow(int width, int height, bool findBarVisible);

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

namespace colour {
inline constexpr Colour kSidebar{0xF4, 0xF5, 0xF1};
inline constexpr Colour kWhite{0xFF, 0xFF, 0xFF};
inline constexpr Colour kAccent{0x25, 0x6C, 0x57};
inline constexpr Colour kSubtitle{0x70, 0x7F, 0x74};
inline constexpr Colour kHint{0x79, 0x84, 0x7C};
inline constexpr Colour kDocumentName{0x25, 0x3B, 0x30};
inline constexpr Colour kStatus{0x68, 0x79, 0x6E};
inline constexpr Colour kZoom{0x3C, 0x4F, 0x43};
inline constexpr Colour kListText{0x43, 0x59, 0x4C};
inline constexpr Colour kButtonOutline{0xDA, 0xE2, 0xD8};
inline constexpr Colour kButtonText{0x28, 0x41, 0x35};
}  // namespace colour

struct Band {
  Rect area;
  Colour fill;
};

// Background areas in painting order: the whole window, toolbar band, content panel, status band;
// in the dark palette (shell/palette.h) when the desktop prefers it.
std::vector<Band> backgroundBands(int width, int height, bool findBarVisible, bool dark = false);

enum class FontKind { Body, Title, Small };  // 14, 22 semibold and 11 DIP
enum class LabelFormat { EndEllipsis, WordBreak, Centred };

struct Label {
  std::string text;
  Rect area;
  FontKind font;
  Colour colour;
  LabelFormat format;
};

inline constexpr Rect kIconArea{24, 18, 28, 28};

std::vector<Label> windowLabels(int width, int height, bool findBarVisible, const std::string& displayName,
                                const std::string& statusText, int zoomPercent, bool dark = false);

// The status band, repainted on every status or zoom change.
Rect statusBand(int width, int height);
