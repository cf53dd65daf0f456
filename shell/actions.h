// The user's actions in one table: each row names the action, the button or menu item that
// runs it, its shortcuts, the keys the page passes on for it and what it does. The keyboard,
// the buttons, the export menu and the page's forwarded keys all run actions through it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct Shell;

enum class Action {
  None,         // pass the key on
  Open,         // Ctrl+O, button 101
  Export,       // button 102: the export menu
  Print,        // Ctrl+P, button 103
  ShowFindBar,  // Ctrl+F, button 104
  ZoomOut,      // Ctrl+minus, button 105
  ZoomIn,       // Ctrl+plus (main keyboard "=" / "+" key or keypad), button 106
  ResetZoom,    // Ctrl+0
  FindNext,     // Enter in the find box, button 109
  HideFindBar,  // Escape while the find bar is shown, button 110
  ExportWord,   // menu item 201
  ExportHtml,   // menu item 202
  Back,         // Alt+Left, the mouse's back button: the previous document
  Forward,      // Alt+Right, the mouse's forward button: the next document
};

struct ActionRow {
  Action action;
  int command;                               // id of its button or menu item; 0 when none
  std::array<std::uint32_t, 3> controlKeys;  // keysyms that run it with Ctrl; 0 for none
  std::array<std::uint32_t, 2> findBarKeys;  // keysyms that run it while the find bar is shown
  bool findBoxOnly;                          // findBarKeys count only in the find box
  std::string_view pageKeys;                 // keys the page passes on with Ctrl, one character each
  void (*run)(Shell& shell);
  std::array<std::uint32_t, 1> altKeys{};    // keysyms that run it with Alt (and without Ctrl)
};

std::span<const ActionRow> actionTable();

// Runs the action at once.
void runAction(Shell& shell, Action action);
// The action of a toolbar, zoom, find bar or export menu command. The heading list and the
// find box notify through goToHeading and the find timer instead.
void runCommand(Shell& shell, int id);
// A key the page passed on: an action with a command is posted as that command, as a
// keyboard message would be; one without runs at once. Other keys are ignored.
void runPageKey(Shell& shell, const std::string& key);
