/*
 * Ties each user action to its triggers and its effect in one constant table, and finds rows by
 * action, command id or page key. Actions and commands call the row's function at once, while a
 * page key goes to the window as a posted command when its row has one. A value that matches no
 * row does nothing.
 */
#include "shell/actions.h"

#include <algorithm>

#include "shell/commands.h"
#include "shell/keyboard.h"
#include "shell/shell.h"

namespace {

using namespace keysym;

// Lookups stop at the first match, so an action, a nonzero command id or a page character must
// stand in one row only. The lambdas capture nothing because run is a plain function pointer.
constexpr ActionRow kActions[] = {
    {Action::Open, command::Open, {kO, ko}, {}, false, "o", &showOpenDialog},
    {Action::Export, command::Export, {}, {}, false, "", [](Shell& shell) { shell.window->popupExportMenu(); }},
    {Action::Print, command::Print, {kP, kp}, {}, false, "p", &printDocument},
    {Action::ShowFindBar, command::Find, {kF, kf}, {}, false, "f", [](Shell& shell) { showFindBar(shell, true); }},
    {Action::ZoomOut, command::ZoomOut, {kMinus, kKeypadSubtract}, {}, false, "-",
     [](Shell& shell) { setZoom(shell, shell.zoomPercent - kZoomStep); }},
    {Action::ZoomIn, command::ZoomIn, {kPlus, kEqual, kKeypadAdd}, {}, false, "+=",
     [](Shell& shell) { setZoom(shell, shell.zoomPercent + kZoomStep); }},
    {Action::ResetZoom, 0, {k0, kKeypad0}, {}, false, "0", [](Shell& shell) { setZoom(shell, 100); }},
    {Action::FindNext, command::FindNext, {}, {kReturn, kKeypadEnter}, true, "",
     [](Shell& shell) { findInDocument(shell, false); }},
    {Action::HideFindBar, command::FindClose, {}, {kEscape}, false, "", [](Shell& shell) { showFindBar(shell, false); }},
    {Action::ExportWord, command::ExportWord, {}, {}, false, "",
     [](Shell& shell) { requestExport(shell, ExportFormat::Word); }},
    {Action::ExportHtml, command::ExportHtml, {}, {}, false, "",
     [](Shell& shell) { requestExport(shell, ExportFormat::Html); }},
    {Action::Back, 0, {}, {}, false, "", [](Shell& shell) { stepHistory(shell, false); }, {kLeft}},
    {Action::Forward, 0, {}, {}, false, "", [](Shell& shell) { stepHistory(shell, true); }, {kRight}},
};

// The result points into the constant table, so it stays valid for the whole run; null means no
// row matched.
template <class Match>
const ActionRow* findRow(Match match) {
  const ActionRow* row = std::find_if(std::begin(kActions), std::end(kActions), match);
  return row == std::end(kActions) ? nullptr : row;
}

}  // namespace

std::span<const ActionRow> actionTable() {
  return kActions;
}

void runAction(Shell& shell, Action action) {
  if (const ActionRow* row = findRow([&](const ActionRow& r) { return r.action == action; })) row->run(shell);
}

void runCommand(Shell& shell, int id) {
  // Rows without a button hold 0: an id of 0 would find ResetZoom, the first of them, and reset
  // the zoom.
  if (id == 0) return;
  if (const ActionRow* row = findRow([&](const ActionRow& r) { return r.command == id; })) row->run(shell);
}

void runPageKey(Shell& shell, const std::string& key) {
  // Only key[0] is compared below, so a longer text such as "ox" would otherwise count as "o".
  if (key.size() != 1) return;
  const ActionRow* row = findRow([&](const ActionRow& r) { return r.pageKeys.find(key[0]) != std::string_view::npos; });
  if (!row) return;
  // "+" posts the ZoomIn command, while "0" runs ResetZoom here because that row has no command to
  // post.
  if (row->command != 0) {
    shell.window->postCommand(row->command);
  } else {
    row->run(shell);
  }
}
