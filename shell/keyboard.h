// The application's shortcuts, looked at before any widget sees the key. Key values are X
// keysyms (the values of GDK's GDK_KEY_* constants), taken from the key's unshifted level so
// that, as with virtual keys, Shift does not change which shortcut a key is.
#pragma once

#include <cstdint>

#include "shell/actions.h"

namespace keysym {
inline constexpr std::uint32_t k0 = 0x030, kF = 0x046, kO = 0x04F, kP = 0x050;
inline constexpr std::uint32_t kf = 0x066, ko = 0x06F, kp = 0x070;
inline constexpr std::uint32_t kPlus = 0x02B, kEqual = 0x03D, kMinus = 0x02D;
inline constexpr std::uint32_t kKeypad0 = 0xFFB0, kKeypadAdd = 0xFFAB, kKeypadSubtract = 0xFFAD;
inline constexpr std::uint32_t kEscape = 0xFF1B, kReturn = 0xFF0D, kKeypadEnter = 0xFF8D;
inline constexpr std::uint32_t kLeft = 0xFF51, kRight = 0xFF53;
}  // namespace keysym

// A key press, looked up in the action table (shell/actions.h): its Ctrl shortcuts when Control
// is down, its Alt shortcuts when Alt alone is; otherwise, while the find bar is shown, Escape
// and Enter in the find box (with or without Control). A result other than None means the key
// is consumed.
Action keyAction(std::uint32_t keyval, bool control, bool findBarVisible, bool focusInFindBox, bool alt = false);
