// The application's shortcuts, looked at before any widget sees the key. Key values are X
// keysyms (the values of GDK's GDK_KEY_* constants), taken from the key's unshifted level so
// that, as with virtual keys, Shift does not change which shortcut a key is.
#pragma once

#include <cstdint>

enum class KeyAction {
  None,         // pass the key on
  ResetZoom,    // Ctrl+0
  ShowFindBar,  // Ctrl+F
  Open,         // Ctrl+O
  Print,        // Ctrl+P
  ZoomIn,       // Ctrl+plus (main keyboard "=" / "+" key or keypad)
  ZoomOut,      // Ctrl+minus
  HideFindBar,  // Escape while the find bar is shown
  FindNext,     // Enter in the find box
};

namespace keysym {
inline constexpr std::uint32_t k0 = 0x030, kF = 0x046, kO = 0x04F, kP = 0x050;
inline constexpr std::uint32_t kf = 0x066, ko = 0x06F, kp = 0x070;
inline constexpr std::uint32_t kPlus = 0x02B, kEqual = 0x03D, kMinus = 0x02D;
inline constexpr std::uint32_t kKeypad0 = 0xFFB0, kKeypadAdd = 0xFFAB, kKeypadSubtract = 0xFFAD;
inline constexpr std::uint32_t kEscape = 0xFF1B, kReturn = 0xFF0D, kKeypadEnter = 0xFF8D;
}  // namespace keysym

// A key press: the shortcut table when Control is down; otherwise, while the find bar is
// shown, Escape and Enter in the find box (with or without Control). A result other than
// None means the key is consumed.
KeyAction keyAction(std::uint32_t keyval, bool control, bool findBarVisible, bool focusInFindBox);
