/*
 * Drives openDocument and checkForChanges against a recording window and page, then compares the
 * shell's document state with what those two received. A test opens a file in a scratch folder,
 * rewrites, moves or replaces it, and calls checkForChanges by hand, so a poll happens at a known
 * moment. The browser's ready flag belongs to this sequence: mapping a folder clears it, so tests
 * that look at posted messages set it again after the first open.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fakes.h"
#include "md/document.h"
#include "shell/document_state.h"
#include "shell/document_text.h"
#include "shell/welcome.h"

namespace {

const std::string kReloadFailed = "No se pudo recargar. Se conserva la última versión abierta.";

// Moves the time relative to its current value, so the stamp differs even when two writes fall
// within one clock step.
void shiftTime(const std::filesystem::path& file, int seconds) {
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds));
}

TEST(DocumentState, StartsWithTheWelcomeDocument) {
  DocumentState document;
  EXPECT_TRUE(document.path.empty());
  EXPECT_EQ(document.displayName, "Bienvenido.md");
  EXPECT_EQ(document.statusText, "Listo");
  // Counts newline bytes, so adding or removing a line of the welcome text means changing this
  // number.
  EXPECT_EQ(std::count(document.source.begin(), document.source.end(), '\n'), 30);
  // What is true of an installed Linux program.
  EXPECT_NE(document.source.find("es un visor nativo para el escritorio Linux."), std::string::npos);
  EXPECT_EQ(document.source.find("portátil"), std::string::npos);
  EXPECT_EQ(document.source.find("sin instalación"), std::string::npos);
  std::size_t headings = 0;
  md::walk(md::parse(document.source).root(), [&](const md::Node& node, std::size_t) {
    headings += node.isBlock(md::block::H);
    return true;
  }, [](const md::Node&, std::size_t) {});
  EXPECT_EQ(headings, 4u);  // the fenced heading does not count
}

TEST(DocumentState, OpenSetsTextNameTitleStatusAndStamp) {
  TestShell t;
  ScratchFolder folder;
  writeBytes(folder / "guía.md", "# Hola\n\nuna dos tres\n");
  // The current folder belongs to the whole process; it is put back right after the open, or later
  // tests would start in this one.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  openDocument(t.shell, "guía.md", false);  // relative: made absolute against the current folder
  std::filesystem::current_path(cwd);

  const DocumentState& document = t.shell.document;
  EXPECT_EQ(document.path, folder / "guía.md");
  EXPECT_EQ(document.source, "# Hola\n\nuna dos tres\n");
  EXPECT_EQ(document.displayName, "guía.md");
  EXPECT_EQ(t.window.title, "guía.md — Tessuro");
  // The heading mark counts as a word: "#", "Hola", "una", "dos" and "tres" make 5.
  EXPECT_EQ(document.statusText, "5 palabras  ·  1 min de lectura  ·  Actualización automática");
  // In bytes: 6 for "# Hola", 2 newlines, 12 for the words and a last newline, 21 in all.
  EXPECT_EQ(document.stamp.sizeLow, 21u);
  EXPECT_NE(document.stamp.writeTime, 0);
  EXPECT_GE(t.window.repaints, 1);
  EXPECT_TRUE(t.window.boxes.empty());
}

TEST(DocumentState, FailedOpenShowsBoxAndChangesNothing) {
  TestShell t;
  ScratchFolder folder;
  openDocument(t.shell, folder / "missing.md", false);
  // Stops the test here on a wrong count, because the next check indexes the first box.
  ASSERT_EQ(t.window.boxes.size(), 1u);
  // The box names the file and the reason.
  EXPECT_EQ(t.window.boxes[0], (Box{"No se pudo abrir el archivo «" + (folder / "missing.md").string() + "»: no existe.",
                                    "No se pudo abrir el documento"}));
  EXPECT_TRUE(t.shell.document.path.empty());
  EXPECT_EQ(t.shell.document.source, welcomeText());
  EXPECT_EQ(t.window.title, "Tessuro");
  EXPECT_EQ(t.shell.document.statusText, "Listo");
}

TEST(DocumentState, WatchReloadsOnChangeTouchAndRestore) {
  TestShell t;
  t.browser.ready = true;
  ScratchFolder folder;
  const auto file = folder / "notas.md";
  writeBytes(file, "uno\n");
  openDocument(t.shell, file, false);
  t.browser.ready = true;  // the first open mapped the root and reloaded the page
  t.browser.posted.clear();

  checkForChanges(t.shell);  // nothing changed: nothing read, nothing sent
  EXPECT_TRUE(t.browser.posted.empty());

  // The file grows from 4 to 8 bytes, so the change shows even if both writes got the same time.
  writeBytes(file, "uno dos\n");  // new size
  checkForChanges(t.shell);
  ASSERT_EQ(t.browser.posted.size(), 1u);
  EXPECT_EQ(t.browser.posted[0]["source"], "uno dos\n");
  EXPECT_EQ(t.browser.posted[0]["preserve"], true);

  // The text stays the same, yet a second message goes out: the stamp decides on a reload, not a
  // comparison of contents.
  shiftTime(file, 5);  // only the time stamp
  checkForChanges(t.shell);
  EXPECT_EQ(t.browser.posted.size(), 2u);

  std::filesystem::rename(file, folder / "aparte.md");  // deleted: nothing happens
  checkForChanges(t.shell);
  EXPECT_EQ(t.browser.posted.size(), 2u);
  EXPECT_EQ(t.shell.document.source, "uno dos\n");
  EXPECT_TRUE(t.window.boxes.empty());

  std::filesystem::rename(folder / "aparte.md", file);
  writeBytes(file, "tres\n");
  // The earlier shift put the stored time 5 seconds ahead; 10 seconds takes the rewritten file
  // past it.
  shiftTime(file, 10);
  checkForChanges(t.shell);
  EXPECT_EQ(t.browser.posted.size(), 3u);
  EXPECT_EQ(t.shell.document.source, "tres\n");
}

TEST(DocumentState, UnreadableReloadKeepsLastVersionUntilReadable) {
  TestShell t;
  ScratchFolder folder;
  const auto file = folder / "notas.md";
  writeBytes(file, "uno dos\n");
  openDocument(t.shell, file, false);
  const std::string wordStatus = t.shell.document.statusText;
  const std::int64_t oldTime = t.shell.document.stamp.writeTime;

  // Replaced by something that cannot be read as a document (as root, permissions would not stop the read).
  std::filesystem::remove(file);
  // Opening a FIFO for reading waits for a writer, so the reload has to refuse it without such an
  // open or the test would hang.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Two polls, because a failed reload keeps the old stamp: the second still sees a difference,
  // tries again and leaves the same message.
  for (int tick = 0; tick < 2; ++tick) {
    checkForChanges(t.shell);
    EXPECT_EQ(t.shell.document.statusText, kReloadFailed);
  }
  EXPECT_EQ(t.shell.document.source, "uno dos\n");
  EXPECT_EQ(t.shell.document.stamp.writeTime, oldTime);
  EXPECT_TRUE(t.window.boxes.empty());

  std::filesystem::remove(file);
  // The same text returns, so the status must go back to the word count saved before the failure.
  writeBytes(file, "uno dos\n");
  checkForChanges(t.shell);
  EXPECT_EQ(t.shell.document.statusText, wordStatus);
}

TEST(DocumentState, WelcomeDocumentIsNeverWatched) {
  TestShell t;
  checkForChanges(t.shell);
  EXPECT_TRUE(t.browser.mapped.empty());
  EXPECT_EQ(t.shell.document.statusText, "Listo");
}

// File names are bytes; what the window and the page get is valid UTF-8.
TEST(DocumentState, FileNameThatIsNotUtf8IsSentSanitised) {
  TestShell t;
  t.browser.ready = true;
  ScratchFolder folder;
  writeBytes(folder / "a.md", "a\n");
  writeBytes(folder / "b.md", "b\n");
  // Opening a.md first gets the folder mapped, which clears ready; the second file lies in the
  // same folder, so the page can stay ready for its message.
  openDocument(t.shell, folder / "a.md", false);
  t.browser.ready = true;
  const auto badName = folder / "b\xFF.md";  // a file name that is not UTF-8 still gives valid JSON
  std::filesystem::rename(folder / "b.md", badName);
  openDocument(t.shell, badName, false);
  // No box means the file was found by its raw bytes; the replacement below concerns just the
  // title.
  EXPECT_TRUE(t.window.boxes.empty());
  // The single byte FF becomes U+FFFD, which is the three bytes EF BF BD in UTF-8.
  EXPECT_EQ(t.browser.posted.back()["title"], "b\xEF\xBF\xBD.md");
}

}  // namespace
