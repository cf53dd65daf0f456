/*
 * Plays the page's side of the conversation with the shell: JSON text enters through a recording
 * browser, is handled by webMessage or ends in reportPageError, and the effects are read from the
 * fake window, the shell's state and the messages posted back. A document goes out only after the
 * page has said it is ready, and each load carries a new generation that the page's answers must
 * repeat to count. Exports are matched by request number in the same way. A few tests call the
 * helpers for addresses, export messages and heading titles directly.
 */
#include <gtest/gtest.h>

#include "tests/shell/fakes.h"
#include "shell/welcome.h"
#include "base/percent.h"
#include "webhost/page_messages.h"

namespace {

using nlohmann::json;

// Delivers a page message as JSON text through the receiving path, as the web view does.
struct PageTest : ::testing::Test {
  TestShell t;
  ScratchFolder folder;
  // Connects the two ways a message can end: parsed JSON goes to webMessage, and the text of a
  // failure to reportPageError. The handlers capture this, so they may run only while the fixture
  // lives.
  PageTest() {
    t.browser.start(nullptr, [this](json& message) { webMessage(t.shell, message); },
                    [this](const std::string& text) { reportPageError(t.shell, text); });
  }
  // The dropped path is set on each call, so the empty default also clears the one left by an
  // earlier drop.
  void receive(const std::string& text, const std::string& droppedPath = {}) {
    t.browser.dropped = droppedPath;
    t.browser.receive(text);
  }
  // Opens a document and then lets the page report ready, in that order: opening the first file
  // reloads the page, and the load is sent only on the ready that follows.
  void openReady(const std::filesystem::path& file) {
    writeBytes(file, "# Título\n");
    openDocument(t.shell, file, false);
    receive(R"({"type":"ready"})");
  }
  // Refers to the live text, so what it shows changes with the next message.
  const std::string& status() const { return t.shell.document.statusText; }
};

TEST_F(PageTest, ReadyPushesTheDocumentWithANewGeneration) {
  pushDocument(t.shell, false);  // at start-up: the page is not ready, nothing is sent
  EXPECT_TRUE(t.browser.posted.empty());
  receive(R"({"type":"ready"})");
  EXPECT_TRUE(t.browser.ready);
  ASSERT_EQ(t.browser.posted.size(), 1u);
  // Compares the whole object, so an extra key such as "heading" or "scroll" would fail too. The
  // push made before ready used up no number: the first load has generation 1.
  EXPECT_EQ(t.browser.posted[0], (json{{"type", "load"}, {"source", welcomeText()}, {"title", "Bienvenido.md"},
                                       {"base", "tessuro://app/"}, {"generation", 1}, {"preserve", false}}));
  receive(R"({"type":"ready"})");
  // A page that reports ready again has lost its content, so the same document is sent once more
  // under a new number.
  EXPECT_EQ(t.browser.posted[1]["generation"], 2);
}

// The welcome text has no document root, so the first file changes the root from nothing to "/"
// and the page has to load again.
TEST_F(PageTest, NewRootReloadsThePageBeforeTheDocumentGoesOut) {
  receive(R"({"type":"ready"})");
  writeBytes(folder / "a.md", "a\n");
  openDocument(t.shell, folder / "a.md", false);
  EXPECT_EQ(t.browser.mapped, std::vector<std::filesystem::path>{"/"});
  // Opening cleared the flag, which holds the load back until the new page can receive it.
  EXPECT_FALSE(t.browser.ready);
  EXPECT_EQ(t.browser.posted.size(), 1u);  // only the welcome load
  receive(R"({"type":"ready"})");
  EXPECT_EQ(t.browser.posted.back()["source"], "a\n");
  EXPECT_EQ(t.browser.posted.back()["preserve"], false);
}

TEST(BrowserStart, AFailureBeforeStartIsReportedByIt) {
  RecordingBrowser browser;
  // With no handler yet, the first failure is kept for start() to report, and a second one before
  // start is dropped.
  browser.fail("primero");  // the engine can start before the window gives the handlers
  browser.fail("segundo");
  std::vector<std::string> reported;
  browser.start(nullptr, [](json&) {}, [&](const std::string& text) { reported.push_back(text); });
  browser.fail("después");
  // "segundo" is missing: of the failures before start only the first is told, while those after
  // it go straight to the handler.
  EXPECT_EQ(reported, (std::vector<std::string>{"primero", "después"}));
}

TEST(DocumentBaseUrl, EncodesTheFolderUnderTheDocumentHost) {
  EXPECT_EQ(documentBaseUrl(""), "tessuro://app/");
  // Directly under the root there is no folder to name, so "." takes its place between the
  // slashes.
  EXPECT_EQ(documentBaseUrl("/Tema 1.md"), "tessuro://doc/./");
  EXPECT_EQ(documentBaseUrl("/Notas de clase/Tema 1.md"), "tessuro://doc/Notas%20de%20clase/");
  // The í becomes its two UTF-8 bytes, C3 and AD. The # must be escaped, or the rest of the
  // address would be read as a fragment.
  EXPECT_EQ(documentBaseUrl("/home/ana/guía #2/a.md"), "tessuro://doc/home/ana/gu%C3%ADa%20%232/");
  EXPECT_EQ(documentBaseUrl("/a/b-c_d.e~f/x.md"), "tessuro://doc/a/b-c_d.e~f/");
  // The root is "/" wherever the document lies, so moving between folders does not change it;
  // without a document it is empty.
  EXPECT_EQ(documentRoot("/a/b.md"), "/");
  EXPECT_EQ(documentRoot(""), "");
}

TEST(ExportMessage, NamesTheTargetUnderTheDocumentHost) {
  // The target is encoded like the base address of a document, but with the file name kept at the
  // end.
  EXPECT_EQ(exportMessage("word", 7, "/home/ana/guía #2/informe.docx"),
            json({{"type", "export"}, {"format", "word"}, {"request", 7},
                  {"target", "tessuro://doc/home/ana/gu%C3%ADa%20%232/informe.docx"}}));
  // A name relative to the working folder, and one with ".." in it, are named from the root.
  const std::string here = base::percentEncodePath(std::filesystem::current_path().relative_path().native());
  EXPECT_EQ(exportMessage("html", 1, "sub/../x.html")["target"], "tessuro://doc/" + here + "/x.html");
}

TEST_F(PageTest, RenderedFillsHeadingsWithIndentation) {
  openReady(folder / "a.md");
  // Copied so that the answers below can repeat the current number, or one less to be stale.
  const int generation = t.shell.document.generation;
  receive(json{{"type", "rendered"},
               {"generation", generation},
               {"headings", json::array({{{"id", "a"}, {"title", "Uno"}, {"level", 1}},
                                         {{"id", "b"}, {"title", "Dos"}, {"level", 2}},
                                         {{"id", "c"}, {"title", "Tres"}, {"level", 3}},
                                         {{"id", "d"}, {"title", "Cuatro"}, {"level", 4}},
                                         {{"id", "e"}, {"title", "Seis"}, {"level", 6}},
                                         {{"id", "f"}, {"title", "Cero"}, {"level", 0}},
                                         {{"id", "g"}, {"title", "Sin nivel"}},
                                         {{"id", "h"}, {"level", 2}}})},
               {"errors", json::array()}}
              .dump());
  // Two spaces for each level below the first, three steps at most: level 2 gets two spaces, and
  // levels 4 and 6 both get six. Level 0 or no level gives none, and a missing title leaves only
  // the indentation.
  EXPECT_EQ(t.window.headings, (std::vector<std::string>{"Uno", "  Dos", "    Tres", "      Cuatro", "      Seis",
                                                         "Cero", "Sin nivel", "  "}));
  // The ids stand in the same order as the lines in the window, so an index into one list fits the
  // other.
  EXPECT_EQ(t.shell.headingIds, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(status(), "2 palabras  ·  1 min de lectura  ·  Actualización automática");  // no errors: kept

  // A stale answer changes nothing, not even the sidebar.
  receive(json{{"type", "rendered"}, {"generation", generation - 1}, {"headings", json::array()},
               {"errors", json::array({"x"})}}.dump());
  // The stale answer carried an empty heading list, so the eight lines would be gone if it had
  // been applied.
  EXPECT_EQ(t.window.headings.size(), 8u);

  receive(json{{"type", "rendered"}, {"generation", generation}, {"headings", json::array()},
               {"errors", json::array({"Fórmula: a", "Diagrama: b", "Fórmula: c"})}}.dump());
  EXPECT_TRUE(t.window.headings.empty());
  // The status gives only the number of errors, three here; their texts are not repeated.
  EXPECT_EQ(status(), "Hay 3 elementos con errores. Los detalles aparecen en el documento.");
}

TEST_F(PageTest, SearchPrintAndKeys) {
  // Where the reader is among the matches, and the key's name as the keyboard shows it.
  struct Answer {
    json current;  // null: not sent
    int count;
    std::string text;
  };
  // The place is named only when it lies between 1 and the count: 28 of 27 is treated as if it had
  // not been sent. A count of one takes the singular.
  const Answer answers[] = {{0, 0, "No hay coincidencias"},
                            {nullptr, 0, "No hay coincidencias"},
                            {1, 1, "1 de 1 coincidencia · Intro para la siguiente"},
                            {3, 12, "3 de 12 coincidencias · Intro para la siguiente"},
                            {27, 27, "27 de 27 coincidencias · Intro para la siguiente"},
                            {nullptr, 27, "27 coincidencias · Intro para la siguiente"},
                            {28, 27, "27 coincidencias · Intro para la siguiente"}};
  for (const Answer& answer : answers) {
    json message{{"type", "search"}, {"count", answer.count}};
    // The key is left out altogether for null, since a key present with a null value would be
    // another case.
    if (!answer.current.is_null()) message["current"] = answer.current;
    receive(message.dump());
    EXPECT_EQ(status(), answer.text);
  }
  receive(R"({"type":"print-ready"})");
  EXPECT_EQ(t.browser.prints, 1);

  for (const char* key : {"o", "p", "f", "-", "+", "=", "x", ""}) receive(json{{"type", "key"}, {"key", key}}.dump());
  // Six commands for eight keys: "+" and "=" share 106, and "x" and the empty key give none.
  EXPECT_EQ(t.window.commands, (std::vector<int>{101, 103, 104, 105, 106, 106}));
  // Moved away from 100 first, so that the reset by key 0 can be seen both in the shell and in the
  // browser's factor.
  t.shell.zoomPercent = 150;
  receive(R"({"type":"key","key":"0"})");
  EXPECT_EQ(t.shell.zoomPercent, 100);
  EXPECT_EQ(t.browser.zoomFactor, 1.0);
}

TEST_F(PageTest, AnExportThatLeftPicturesOutSaysHowManyAndNamesTheFirst) {
  const auto target = folder / "salida.html";
  // Each row pairs the omitted list, as raw JSON, with the ending expected in the status. The
  // reason may be missing and is not shown; one picture is named alone, and with several the first
  // is named after the count.
  const std::pair<const char*, std::string> cases[] = {
      {R"([{"src":"ausente.png","reason":"La imagen no existe"}])",
       ". Se omitió una imagen que no se pudo mostrar: ausente.png"},
      {R"([{"src":"https://example.com/a.svg"},{"src":"b.png"},{"src":"c.png"}])",
       ". Se omitieron 3 imágenes que no se pudieron mostrar; la primera: https://example.com/a.svg"},
      {"[]", ""},
  };
  for (const auto& [omitted, said] : cases) {
    // Entered again in each round, because an answered export is taken off the list.
    t.shell.pendingExports[5] = target;
    receive(std::string(R"({"type":"exported","request":5,"data":"QUJD","omitted":)") + omitted + "}");
    // "QUJD" is Base64 for "ABC".
    EXPECT_EQ(readBytes(target), "ABC");
    EXPECT_EQ(status(), "Exportado: " + target.string() + said);
    // The file was written all the same, so left-out pictures are told in the status and not in a
    // message box.
    EXPECT_TRUE(t.window.boxes.empty());
  }
}

TEST_F(PageTest, ExportedWritesOnlyPendingExports) {
  const auto target = folder / "salida.docx";
  t.shell.pendingExports[4] = target;
  // Request 9 was never entered, so its data is not written anywhere and the entry for 4 stays
  // open.
  receive(R"({"type":"exported","request":9,"data":"QUJD"})");  // unknown request: ignored
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(t.window.boxes.empty());

  receive(R"({"type":"exported","request":4,"data":"QUJD"})");
  EXPECT_EQ(readBytes(target), "ABC");
  EXPECT_EQ(status(), "Exportado: " + target.string());
  // The entry goes with the answer, which is why the repeated message below finds nothing to write
  // to.
  EXPECT_TRUE(t.shell.pendingExports.empty());
  receive(R"({"type":"exported","request":4,"data":"QUJD"})");  // answered once only
  EXPECT_EQ(status(), "Exportado: " + target.string());

  t.shell.pendingExports[5] = folder / "otra.html";
  // The space makes the Base64 invalid. Decoding comes before the file is touched, so no partial
  // file is left behind.
  receive(R"({"type":"exported","request":5,"data":"QU JD"})");
  EXPECT_FALSE(std::filesystem::exists(folder / "otra.html"));
  EXPECT_EQ(t.window.boxes.back(), (Box{"La exportación recibida no es válida.", "Tessuro"}));

  t.shell.pendingExports[6] = folder / "no/existe.html";
  // The data is valid, "AB", so the failure comes from the target alone: its folder "no" does not
  // exist.
  receive(R"({"type":"exported","request":6,"data":"QUI="})");
  EXPECT_EQ(t.window.boxes.back().message, "No se pudo crear el archivo de destino.");
}

TEST_F(PageTest, ErrorForgetsItsExportAndReportsTheMessage) {
  t.shell.pendingExports[2] = folder / "a.html";
  t.shell.pendingExports[3] = folder / "b.html";
  receive(R"({"type":"error","request":2,"message":"No se pudo crear el documento de Word."})");
  EXPECT_EQ(t.shell.pendingExports.count(2), 0u);
  // Only the export named in the message is forgotten; the other can still be answered.
  EXPECT_EQ(t.shell.pendingExports.count(3), 1u);
  EXPECT_EQ(t.window.boxes.back(), (Box{"No se pudo crear el documento de Word.", "Tessuro"}));
  EXPECT_EQ(status(), "No se pudo crear el documento de Word.");
  // Without a request or a message nothing is taken off the list, and a general text is shown.
  receive(R"({"type":"error"})");
  EXPECT_EQ(t.window.boxes.back().message, "No se pudo completar la operación.");
}

TEST_F(PageTest, DropOpensOnlyTheFileTheShellSaw) {
  const auto dropped = folder / "soltado.txt";
  writeBytes(dropped, "hola\n");
  // The message names a file, but no path was seen by the shell, so the path in the JSON is
  // ignored and nothing opens.
  receive(R"({"type":"drop","path":"/etc/hostname"})");  // the page's own path is not trusted
  EXPECT_EQ(status(), "No se pudo obtener la ruta. Abre el archivo con Ctrl+O.");
  EXPECT_TRUE(t.shell.document.path.empty());
  receive(R"({"type":"drop"})", dropped.string());
  EXPECT_EQ(t.shell.document.path, dropped);
}

TEST_F(PageTest, LinksOpenMarkdownOrGoToTheDesktop) {
  openReady(folder / "Tema 1.md");
  writeBytes(folder / "Tema 2.md", "dos\n");
  const std::string base = documentBaseUrl(t.shell.document.path);

  // The fragment is cut off and %20 decoded before the name is looked at, so "Tema%202.md#intro"
  // leads to "Tema 2.md".
  receive(json{{"type", "link"}, {"url", base + "Tema%202.md#intro"}}.dump());
  EXPECT_EQ(t.shell.document.path, folder / "Tema 2.md");

  receive(json{{"type", "link"}, {"url", base + "figura.png?x=1"}}.dump());
  EXPECT_EQ(status(), "El enlace no apunta a un documento Markdown.");
  EXPECT_EQ(t.shell.document.path, folder / "Tema 2.md");

  // A decoded zero byte cannot be part of a file name, so the link is dropped without a message
  // box and the open document stays.
  receive(json{{"type", "link"}, {"url", base + "nada%00.md"}}.dump());  // cannot be a file name
  EXPECT_EQ(t.shell.document.path, folder / "Tema 2.md");
  EXPECT_TRUE(t.window.boxes.empty());

  for (const char* url : {"https://example.com/a", "HTTP://example.com", "mailto:ana@example.com", "ftp://x/y",
                          "tel:123", "javascript:alert(1)", "file:///etc/passwd", "tessuro://app/x.md"})
    receive(json{{"type", "link"}, {"url", url}}.dump());
  // Only http, https and mailto leave for the desktop, whatever their case, and the address is
  // passed on as it was received. The other five are ignored.
  EXPECT_EQ(t.window.external,
            (std::vector<std::string>{"https://example.com/a", "HTTP://example.com", "mailto:ana@example.com"}));
}

// Following links and stepping back and forward: each document opens where the reader left it,
// a link's #fragment at its heading.
TEST_F(PageTest, LinksBackAndForwardOpenEachDocumentAtItsPlace) {
  openReady(folder / "Tema 1.md");
  writeBytes(folder / "Tema 2.md", "# Intro\n\n## Sección dos\n");
  // All three documents lie in the same folder, so this base serves for every link below,
  // whichever of them is open.
  const std::string base = documentBaseUrl(t.shell.document.path);
  // Asked anew each time, because every load raises the number and a place sent with an old one is
  // ignored.
  auto generation = [&] { return t.shell.document.generation; };
  auto lastLoad = [&] { return t.browser.posted.back(); };

  // The reader scrolls: the page tells the place, and the heading list follows.
  receive(json{{"type", "rendered"}, {"generation", generation()},
               {"headings", json::array({{{"id", "título"}, {"title", "Título"}, {"level", 1}}})},
               {"errors", json::array()}}.dump());
  // The place is stored for the history as well: 640 comes back when the reader returns to this
  // document.
  receive(json{{"type", "position"}, {"generation", generation()}, {"heading", "título"}, {"scroll", 640}}.dump());
  EXPECT_EQ(t.window.selected, 0);
  receive(json{{"type", "position"}, {"generation", generation() - 1}, {"heading", ""}, {"scroll", 3}}.dump());
  EXPECT_EQ(t.window.selected, 0) << "a place in an older document changes nothing";

  receive(json{{"type", "link"}, {"url", base + "Tema%202.md#secci%C3%B3n-dos"}}.dump());
  ASSERT_EQ(t.shell.document.path, folder / "Tema 2.md");
  // The load goes out at once, without another ready, since the root is still "/". The heading is
  // sent decoded, and no scroll value goes with it that could compete with it.
  EXPECT_EQ(lastLoad()["heading"], "sección-dos");
  EXPECT_FALSE(lastLoad().contains("scroll"));
  // No heading list has come for the second document, so nothing can be selected, but the 200 is
  // still remembered for the step forward.
  receive(json{{"type", "position"}, {"generation", generation()}, {"heading", "sección-dos"}, {"scroll", 200}}.dump());
  EXPECT_EQ(t.window.selected, -1) << "not in the list (yet): nothing selected";

  stepHistory(t.shell, false);  // Alt+Left
  ASSERT_EQ(t.shell.document.path, folder / "Tema 1.md");
  EXPECT_EQ(lastLoad()["scroll"], 640);
  EXPECT_FALSE(lastLoad().contains("heading"));
  EXPECT_FALSE(lastLoad()["preserve"]);
  // The welcome text shown before the first document is not an entry in the history, so there is
  // nothing to return to.
  stepHistory(t.shell, false);  // nothing further back: nothing happens
  EXPECT_EQ(t.shell.document.path, folder / "Tema 1.md");

  stepHistory(t.shell, true);  // Alt+Right: where the reader was in the second one
  ASSERT_EQ(t.shell.document.path, folder / "Tema 2.md");
  EXPECT_EQ(lastLoad()["scroll"], 200);
  stepHistory(t.shell, true);
  EXPECT_EQ(t.shell.document.path, folder / "Tema 2.md");

  // A reload keeps the reader's place and leaves the history alone.
  openDocument(t.shell, folder / "Tema 2.md", true);
  EXPECT_TRUE(lastLoad()["preserve"]);
  // The one entry is the first document; reloading the second did not add it as a visit.
  EXPECT_EQ(t.shell.history.back.size(), 1u);

  // A document that cannot be read any more says so and stays where it was in the history.
  std::filesystem::remove(folder / "Tema 1.md");
  stepHistory(t.shell, false);
  EXPECT_EQ(t.shell.document.path, folder / "Tema 2.md");
  ASSERT_EQ(t.window.boxes.size(), 1u);
  // Looks for the end of the message only, because the scratch folder in front of the name
  // differs.
  EXPECT_NE(t.window.boxes[0].message.find("Tema 1.md»: no existe."), std::string::npos) << t.window.boxes[0].message;
  // The failed step took nothing off, so the same step works below once the file is back.
  EXPECT_EQ(t.shell.history.back.size(), 1u);

  // A new visit forgets what lay forward.
  writeBytes(folder / "Tema 1.md", "# Título\n");
  stepHistory(t.shell, false);
  EXPECT_EQ(t.shell.history.forward.size(), 1u);
  writeBytes(folder / "Tema 3.md", "tres\n");
  receive(json{{"type", "link"}, {"url", base + "Tema%203.md"}}.dump());
  EXPECT_TRUE(t.shell.history.forward.empty());
  // The reader went from the first document to the third, so only the first lies behind, and the
  // second, which lay forward, is gone.
  EXPECT_EQ(t.shell.history.back.size(), 1u);
}

// Undoes what the heading list adds for the window: up to six leading spaces go, and a line of
// nothing but indentation gives an empty title.
TEST(HeadingTitle, TakesOffTheIndentationOfItsLevel) {
  EXPECT_EQ(headingTitle("Uno"), "Uno");
  EXPECT_EQ(headingTitle("    Cuatro"), "Cuatro");
  EXPECT_EQ(headingTitle("      Seis o más"), "Seis o más");
  EXPECT_EQ(headingTitle("      "), "");
}

// With no document open, an address under the document host is neither opened as a file nor handed
// to the desktop.
TEST_F(PageTest, DocumentHostLinkWithWelcomeTextDoesNothing) {
  receive(R"({"type":"link","url":"tessuro://doc/home/a.md"})");
  EXPECT_TRUE(t.shell.document.path.empty());
  EXPECT_TRUE(t.window.external.empty());
}

TEST_F(PageTest, BadMessagesOnlyReachReportPageError) {
  openReady(folder / "a.md");
  // The faulty "rendered" row uses the current number; with a stale one it would be ignored before
  // its missing lists were noticed.
  const int generation = t.shell.document.generation;
  const std::string before = status();
  // Text that is not JSON, JSON that is not an object, and fields that are missing or of the wrong
  // type. Each must end in exactly one message box.
  const std::string bad[] = {
      "{not json",
      "[1,2]",
      R"("text")",
      R"({"type":7})",
      R"({"type":"rendered","generation":)" + std::to_string(generation) + R"(})",
      R"({"type":"rendered","generation":"1","headings":[],"errors":[]})",
      R"({"type":"search","count":"many"})",
      R"({"type":"exported","request":[1],"data":"QQ=="})",
      R"({"type":"link","url":5})",
      R"({"type":"key","key":1})",
  };
  for (const std::string& text : bad) {
    // Counted before each message, so that a row that shows no box, or two, is reported with its
    // own text.
    const std::size_t boxes = t.window.boxes.size();
    receive(text);
    EXPECT_EQ(t.window.boxes.size(), boxes + 1) << text;
    EXPECT_EQ(t.window.boxes.back().caption, "Tessuro") << text;
  }
  EXPECT_EQ(t.shell.document.generation, generation);
  EXPECT_EQ(t.shell.document.path, folder / "a.md");

  // Lines added before a faulty heading stay.
  receive(json{{"type", "rendered"}, {"generation", generation},
               {"headings", json::array({{{"id", "a"}, {"title", "Uno"}}, {{"title", "sin id"}}})},
               {"errors", json::array()}}.dump());
  // A missing id stops the handling at the second heading, unlike a missing title or level, and
  // the first line is already in the window.
  EXPECT_EQ(t.window.headings, std::vector<std::string>{"Uno"});

  // Unknown kinds and huge numbers are harmless.
  receive(R"({"type":"otro"})");
  // 1e300 fits no integer type, and converting it directly would be undefined in C++. It must
  // simply not match the current generation.
  receive(R"({"type":"rendered","generation":1e300,"headings":[],"errors":[]})");
  receive(R"({"type":"exported","request":-1e300,"data":"QQ=="})");
  // The message with the huge number carried an empty heading list, so "Uno" would be gone if it
  // had been taken as current.
  EXPECT_EQ(t.window.headings, std::vector<std::string>{"Uno"});
}

}  // namespace
