#include "shell/keyboard.h"

#include <algorithm>

namespace {

bool holds(const auto& keys, std::uint32_t keyval) {
  return keyval != 0 && std::find(keys.begin(), keys.end(), keyval) != keys.end();
}

}  // namespace

Action keyAction(std::uint32_t keyval, bool control, bool findBarVisible, bool focusInFindBox, bool alt) {
  if (control) {
    for (const ActionRow& row : actionTable())
      if (holds(row.controlKeys, keyval)) return row.action;
  } else if (alt) {
    // Alt+Left in the find box goes back too: the box has no use for it.
    for (const ActionRow& row : actionTable())
      if (holds(row.altKeys, keyval)) return row.action;
  }
  if (!findBarVisible) return Action::None;
  for (const ActionRow& row : actionTable()) {
    if (holds(row.findBarKeys, keyval) && (!row.findBoxOnly || focusInFindBox)) return row.action;
  }
  return Action::None;
}
