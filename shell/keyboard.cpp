#include "shell/keyboard.h"

namespace {

KeyAction controlShortcut(std::uint32_t keyval) {
  using namespace keysym;
  switch (keyval) {
    case k0: case kKeypad0: return KeyAction::ResetZoom;
    case kF: case kf: return KeyAction::ShowFindBar;
    case kO: case ko: return KeyAction::Open;
    case kP: case kp: return KeyAction::Print;
    case kPlus: case kEqual: case kKeypadAdd: return KeyAction::ZoomIn;
    case kMinus: case kKeypadSubtract: return KeyAction::ZoomOut;
    default: return KeyAction::None;
  }
}

}  // namespace

KeyAction keyAction(std::uint32_t keyval, bool control, bool findBarVisible, bool focusInFindBox) {
  if (control) {
    if (KeyAction action = controlShortcut(keyval); action != KeyAction::None) return action;
  }
  if (!findBarVisible) return KeyAction::None;
  if (keyval == keysym::kEscape) return KeyAction::HideFindBar;
  if ((keyval == keysym::kReturn || keyval == keysym::kKeypadEnter) && focusInFindBox) return KeyAction::FindNext;
  return KeyAction::None;
}
