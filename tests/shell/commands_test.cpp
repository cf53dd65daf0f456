/*
 * Drives the shell's commands against a fake window and a fake web view, then checks what reached
 * them and how the shell's state changed. A command speaks to the page by posting JSON, so most
 * tests compare the posted messages whole and in order. That list keeps growing during a test,
 * which is why some clear it first or look only at its last entry. Dialog answers are set on the
 * fake window before the command that asks for them. The key map is tested in two halves: which
 * action a key gives, and what running an action does.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "shell/actions.h"
#include "shell/commands.h"
#include "shell/keyboard.h"
#include "webhost/page_messages.h"

namespace {

using nlohmann::json;

struct CommandTest : ::testing::Test {
  TestShell t;
  ScratchFolder folder;
  // Opens a real file and then marks the view ready by hand, as no page is there to report it.
  // Clearing the posted messages last leaves a test only those of its own commands.
  void openFile(const std::string& name) {
    writeBytes(folder / name, "texto\n");
    openDocument(t.shell, folder / name, false);
    t.browser.ready = true;
    t.browser.posted.clear();
  }
};

TEST_F(CommandTest, ExportBeforeReadyOnlySetsTheStatus) {
  // A path is ready for the dialog to return, so the empty proposed name below proves the dialog
  // was never reached, not that it was cancelled.
  t.window.exportChoice = folder / "x.docx";
  requestExport(t.shell, ExportFormat::Word);
  EXPECT_EQ(t.shell.document.statusText, "Espera a que termine de cargar el documento.");
  EXPECT_TRUE(t.browser.posted.empty());
  EXPECT_TRUE(t.window.proposedName.empty());  // no dialog
  printDocument(t.shell);
  EXPECT_TRUE(t.browser.posted.empty());
}

// Word and HTML exports draw their numbers from one counter, and pendingExports maps each number
// to the chosen path until the page's answer arrives. "Documento" is the name proposed while no
// file is open.
TEST_F(CommandTest, ExportsAreNumberedAndRemembered) {
  t.browser.ready = true;
  t.window.exportChoice = folder / "uno.docx";
  requestExport(t.shell, ExportFormat::Word);
  EXPECT_EQ(t.window.proposedName, "Documento");
  t.window.exportChoice = folder / "dos.html";
  requestExport(t.shell, ExportFormat::Html);
  EXPECT_EQ(t.browser.posted, (std::vector<json>{exportMessage("word", 1, folder / "uno.docx"),
                                                 exportMessage("html", 2, folder / "dos.html")}));
  EXPECT_EQ(t.shell.pendingExports.at(1), folder / "uno.docx");
  EXPECT_EQ(t.shell.pendingExports.at(2), folder / "dos.html");
  EXPECT_EQ(t.shell.document.statusText, "Preparando la exportación…");
  EXPECT_FALSE(t.window.waiting);

  t.window.exportChoice.reset();  // cancelled: nothing
  requestExport(t.shell, ExportFormat::Html);
  EXPECT_EQ(t.browser.posted.size(), 2u);
  // A cancelled dialog uses up no number, so the next export would still be 3.
  EXPECT_EQ(t.shell.lastRequestId, 2);
}

TEST_F(CommandTest, ExportNeverOverwritesTheOpenMarkdown) {
  openFile("notas.md");
  std::filesystem::create_symlink(folder / "notas.md", folder / "enlace.md");
  // Four spellings of the same document: its own path, another letter case, a detour through
  // "sub", which does not exist, and a symbolic link. Plain comparison of the paths would catch
  // only the first. The other case is refused even where the file system would treat it as a
  // different file.
  for (const std::filesystem::path& chosen : {folder / "notas.md", folder / "NOTAS.MD",
                                              folder / "sub/../notas.md", folder / "enlace.md"}) {
    t.window.exportChoice = chosen;
    requestExport(t.shell, ExportFormat::Html);
    EXPECT_EQ(t.window.proposedName, "notas");
    ASSERT_FALSE(t.window.boxes.empty()) << chosen;
    EXPECT_EQ(t.window.boxes.back(),
              (Box{"Elige otro nombre para conservar el Markdown original.", "No se pudo exportar"}));
  }
  EXPECT_EQ(t.window.boxes.size(), 4u);
  EXPECT_TRUE(t.browser.posted.empty());
  EXPECT_TRUE(t.shell.pendingExports.empty());
  EXPECT_FALSE(t.window.waiting);
  EXPECT_EQ(readBytes(folder / "notas.md"), "texto\n");

  // The same name with another extension is a different file and goes through, so the refusal does
  // not hang on the stem.
  t.window.exportChoice = folder / "notas.html";
  requestExport(t.shell, ExportFormat::Html);
  EXPECT_EQ(t.browser.posted.size(), 1u);
}

TEST_F(CommandTest, FindPrintAndHeadings) {
  t.browser.ready = true;
  t.window.find = "café";
  findInDocument(t.shell, true);
  t.window.find = "";
  findInDocument(t.shell, false);
  printDocument(t.shell);
  t.shell.headingIds = {"uno", "dos"};
  goToHeading(t.shell, 1);
  // With two ids the valid indexes are 0 and 1. -1 and 2 fall just outside on either side and must
  // post nothing.
  goToHeading(t.shell, -1);
  goToHeading(t.shell, 2);
  EXPECT_EQ(t.browser.posted, (std::vector<json>{{{"type", "find"}, {"text", "café"}, {"first", true}},
                                                 {{"type", "find"}, {"text", ""}, {"first", false}},
                                                 {{"type", "print"}},
                                                 {{"type", "heading"}, {"id", "dos"}}}));
  EXPECT_EQ(t.browser.focuses, 3);  // the keyboard goes to the view in every case
}

TEST_F(CommandTest, ClearingTheFindBoxOrClosingTheBarRemovesHighlightsAndCount) {
  openFile("notas.md");
  const std::string documentStatus = t.shell.document.statusText;
  // Empty text with `first` true is what makes the page drop its highlights. Emptying the box and
  // closing the bar must both end in this message.
  const json clear = {{"type", "find"}, {"text", ""}, {"first", true}};
  runCommand(t.shell, command::Find);
  t.window.find = "texto";
  findInDocument(t.shell, true);
  // Overwrites the document's status as a search would, so the comparison below shows that it was
  // really put back.
  setStatus(t.shell, "1 coincidencias · Enter para la siguiente");  // the page's answer
  t.window.find = "";
  findInDocument(t.shell, true);
  EXPECT_EQ(t.browser.posted.back(), clear);
  EXPECT_EQ(t.shell.document.statusText, documentStatus);

  t.window.find = "texto";
  findInDocument(t.shell, true);
  setStatus(t.shell, "1 coincidencias · Enter para la siguiente");
  runCommand(t.shell, command::FindClose);
  EXPECT_EQ(t.browser.posted.back(), clear);
  EXPECT_EQ(t.shell.document.statusText, documentStatus);
}

// The save dialog asks about the name that was typed. When the export adds the extension
// afterwards, the final name may belong to a file the user was never asked about, and
// replacesUnasked reports that.
TEST_F(CommandTest, AnAddedExtensionThatNamesAnExistingFileAsksFirst) {
  writeBytes(folder / "informe.docx", "viejo");
  writeBytes(folder / "nota.txt", "viejo");
  struct Case {
    const char* chosen;
    const char* written;
    bool asks;
  };
  // An extension is added only to a name without one: "nota.txt" stays as it is although ".docx"
  // was requested. The flag needs both an added extension and an existing file, so "nuevo" and
  // "informe.docx" leave it false.
  const Case cases[] = {
      {"informe", "informe.docx", true},       // the dialog asked about "informe", which does not exist
      {"nuevo", "nuevo.docx", false},
      {"informe.docx", "informe.docx", false},  // the dialog has asked already
      {"nota.txt", "nota.txt", false},
  };
  for (const Case& c : cases) {
    const ExportTarget target = exportTarget(folder / c.chosen, ".docx");
    EXPECT_EQ(target.path, folder / c.written) << c.chosen;
    EXPECT_EQ(target.replacesUnasked, c.asks) << c.chosen;
  }
}

TEST_F(CommandTest, OpenDialogOpensTheChosenFile) {
  // No choice has been set on the fake window, which stands for a cancelled dialog; the document
  // path must stay empty.
  showOpenDialog(t.shell);  // cancelled
  EXPECT_TRUE(t.shell.document.path.empty());
  writeBytes(folder / "a.md", "a\n");
  t.window.documentChoice = folder / "a.md";
  runCommand(t.shell, command::Open);
  EXPECT_EQ(t.shell.document.path, folder / "a.md");
}

TEST_F(CommandTest, ZoomIsClampedAndShown) {
  // Steps of 10 from the initial 100: in to 110, then back out to 100.
  const std::pair<int, int> steps[] = {{command::ZoomIn, 110}, {command::ZoomOut, 100}};
  for (const auto& [id, zoom] : steps) {
    runCommand(t.shell, id);
    EXPECT_EQ(t.shell.zoomPercent, zoom);
  }
  setZoom(t.shell, 200);
  // At the upper limit a further step changes nothing. The view is given a factor, so 200 percent
  // must arrive there as 2.0.
  runCommand(t.shell, command::ZoomIn);
  EXPECT_EQ(t.shell.zoomPercent, 200);
  EXPECT_EQ(t.browser.zoomFactor, 2.0);
  setZoom(t.shell, 50);
  runCommand(t.shell, command::ZoomOut);
  EXPECT_EQ(t.shell.zoomPercent, 50);
  // Direct calls are limited as well as steps: any value below 50 ends at 50.
  setZoom(t.shell, -1000);
  EXPECT_EQ(t.shell.zoomPercent, 50);
  EXPECT_GE(t.window.statusRepaints, 6);  // the percentage is in the status band
}

TEST_F(CommandTest, FindBarShowsAndHides) {
  runCommand(t.shell, command::Find);
  EXPECT_TRUE(t.shell.findBarVisible);
  EXPECT_EQ(t.window.findFocuses, 1);
  runCommand(t.shell, command::FindClose);
  EXPECT_FALSE(t.shell.findBarVisible);
  EXPECT_EQ(t.browser.focuses, 1);
  // One layout for showing the bar and one for hiding it, since the view's area changes both
  // times.
  EXPECT_EQ(t.window.layouts, 2);
  runCommand(t.shell, command::Export);
  EXPECT_EQ(t.window.menus, 1);
}

// Checks the lookup alone, without a shell: the key, the modifiers and the state of the find bar
// decide the action.
TEST(KeyMap, ShortcutsEscapeAndEnter) {
  using namespace keysym;
  struct Case {
    std::uint32_t key;
    bool control, findBar, inFindBox;
    Action action;
  };
  // Ctrl shortcuts work even while typing in the find box (Ctrl+P), but a bare 0 there gives no
  // action and stays ordinary input. Escape needs only a visible bar; Enter needs both the bar and
  // the focus in its box. Neither cares about Ctrl.
  const Case cases[] = {
      {k0, true, false, false, Action::ResetZoom},      {kKeypad0, true, false, false, Action::ResetZoom},
      {kf, true, false, false, Action::ShowFindBar},    {kF, true, false, false, Action::ShowFindBar},
      {ko, true, false, false, Action::Open},           {kp, true, true, true, Action::Print},
      {kEqual, true, false, false, Action::ZoomIn},     {kPlus, true, false, false, Action::ZoomIn},
      {kKeypadAdd, true, false, false, Action::ZoomIn}, {kMinus, true, false, false, Action::ZoomOut},
      {kKeypadSubtract, true, false, false, Action::ZoomOut},
      {kf, false, false, false, Action::None},          {k0, false, true, true, Action::None},
      {kEscape, false, false, false, Action::None},     {kEscape, false, true, false, Action::HideFindBar},
      {kEscape, true, true, false, Action::HideFindBar}, {kReturn, false, true, true, Action::FindNext},
      {kKeypadEnter, true, true, true, Action::FindNext}, {kReturn, false, true, false, Action::None},
      {kReturn, false, false, true, Action::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyAction(c.key, c.control, c.findBar, c.inFindBox), c.action)
        << std::hex << c.key << " control " << c.control << " bar " << c.findBar;
  }
  // Alt+Left and Alt+Right step through the documents; with Ctrl too, or without Alt, they do not.
  EXPECT_EQ(keyAction(kLeft, false, false, false, true), Action::Back);
  EXPECT_EQ(keyAction(kRight, false, true, true, true), Action::Forward);
  EXPECT_EQ(keyAction(kLeft, true, false, false, true), Action::None);
  EXPECT_EQ(keyAction(kRight, false, false, false, false), Action::None);
}

TEST(KeyMap, ActionsRunTheirCommands) {
  TestShell t;
  t.browser.ready = true;
  // Starting at 190, the first step reaches 200 and the second meets the limit.
  t.shell.zoomPercent = 190;
  runAction(t.shell, Action::ZoomIn);
  runAction(t.shell, Action::ZoomIn);
  EXPECT_EQ(t.shell.zoomPercent, 200);
  runAction(t.shell, Action::ResetZoom);
  EXPECT_EQ(t.shell.zoomPercent, 100);
  runAction(t.shell, Action::ShowFindBar);
  // Finding the next match sends `first` as false, which continues the search, whereas hiding the
  // bar afterwards sends it as true with empty text. That order shows in the list below.
  runAction(t.shell, Action::FindNext);
  runAction(t.shell, Action::HideFindBar);
  runAction(t.shell, Action::Print);
  EXPECT_FALSE(t.shell.findBarVisible);
  EXPECT_EQ(t.browser.posted, (std::vector<json>{{{"type", "find"}, {"text", ""}, {"first", false}},
                                                 {{"type", "find"}, {"text", ""}, {"first", true}},  // closing clears
                                                 {{"type", "print"}}}));
}

}  // namespace
