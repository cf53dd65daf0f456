#include "shell/keyboard.h"

#include <algorithm>

namespace {

bool holds(const auto& keys, std::uint32_t keyval) {
  return keyval != 0 && std::find(keys.begin(), keys.end(), keyval) != keys.end();
}

}  // namespace

Action keyAction(std::uint32_t keyval, bool control, bool findBarVisible, bool focusInFindBox) {
  if (control) {
    for (const ActionRow& row : actionTable())
      if (holds(row.controlKeys, keyval)) return row.action;
  }
  if (!findBarVisible) return Action::None;
  for (const ActionRow& row : actionTable()) {
    if (holds(row.findBarKeys, keyval) && (!row.findBoxOnly || focusInFindBox)) return row.action;
  }
  return Action::None;
}
