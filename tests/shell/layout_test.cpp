/*
 * Checks the window's geometry as exact pixel rectangles, and how command-line arguments select a
 * run form. Controls, labels and painted bands come from three separate functions that take the
 * same width, height and find-bar flag, so several tests compare their results to prove that parts
 * drawn together also move together. No window is opened, since the functions return plain values.
 */
#include <gtest/gtest.h>

#include "shell/layout.h"
#include "shell/startup.h"

namespace {

TEST(Layout, ControlsAtTheDefaultSize) {
  // The find button (1095 + 61) and the content (238 + 918) both end at 1156, which leaves a right
  // margin of 24.
  const WindowLayout layout = layoutWindow(1180, 850, false);
  EXPECT_EQ(layout.open, (Rect{797, 22, 82, 35}));
  EXPECT_EQ(layout.exportButton, (Rect{888, 22, 99, 35}));
  EXPECT_EQ(layout.print, (Rect{996, 22, 91, 35}));
  EXPECT_EQ(layout.find, (Rect{1095, 22, 61, 35}));
  EXPECT_EQ(layout.findBox, (Rect{242, 91, 300, 30}));
  EXPECT_EQ(layout.findNext, (Rect{550, 91, 96, 30}));
  EXPECT_EQ(layout.findClose, (Rect{654, 91, 65, 30}));
  EXPECT_EQ(layout.headingList, (Rect{16, 192, 190, 505}));
  EXPECT_EQ(layout.contentHost, (Rect{238, 129, 918, 653}));
  EXPECT_EQ(layout.zoomOut, (Rect{1040, 822, 28, 23}));
  EXPECT_EQ(layout.zoomIn, (Rect{1129, 822, 28, 23}));
}

TEST(Layout, FindBarMovesListAndContentDown) {
  const WindowLayout hidden = layoutWindow(1180, 850, false);
  const WindowLayout shown = layoutWindow(1180, 850, true);
  EXPECT_EQ(shown.contentHost.y - hidden.contentHost.y, kFindBarShift);
  // The content loses in height what it gains in y, so its bottom edge stays where it was.
  EXPECT_EQ(hidden.contentHost.height - shown.contentHost.height, kFindBarShift);
  EXPECT_EQ(shown.headingList.y - hidden.headingList.y, kFindBarShift);
  EXPECT_EQ(shown.open, hidden.open);
  const auto labelsHidden = windowLabels(1180, 850, false, "a.md", "Listo", 100);
  const auto labelsShown = windowLabels(1180, 850, true, "a.md", "Listo", 100);
  // Labels are reached by index, so reordering what windowLabels returns breaks this test and the
  // ones below.
  for (int i : {2, 3, 4}) EXPECT_EQ(labelsShown[i].area.y - labelsHidden[i].area.y, kFindBarShift);
  EXPECT_EQ(backgroundBands(1180, 850, true)[2].area.y - backgroundBands(1180, 850, false)[2].area.y, kFindBarShift);
}

TEST(Layout, SmallClientAreasKeepMinimumSizes) {
  const WindowLayout tiny = layoutWindow(300, 100, true);
  // The width less 238 on the left and 24 on the right would be 38, so the minimum of 100 applies.
  EXPECT_EQ(tiny.contentHost.width, 100);
  EXPECT_EQ(tiny.contentHost.height, 5);
  EXPECT_EQ(tiny.headingList.height, 8);
  // The two sides of that limit: 362 - 262 is exactly 100, and one pixel more gives 101.
  EXPECT_EQ(layoutWindow(362, 500, false).contentHost.width, 100);
  EXPECT_EQ(layoutWindow(363, 500, false).contentHost.width, 101);
  EXPECT_EQ(layoutWindow(kMinWindowWidth, kMinWindowHeight, false).headingList.height, 155);
  // At every height the heading list ends above the keyboard hints, which it would cover.
  for (int height : {kMinWindowHeight, 850, 1400}) {
    for (bool findBar : {false, true}) {
      const Rect list = layoutWindow(1180, height, findBar).headingList;
      const Rect hints = windowLabels(1180, height, findBar, "a.md", "", 100)[5].area;
      // Asks for a gap of at least 8 pixels, not merely for no overlap.
      EXPECT_LE(list.y + list.height + 8, hints.y) << height;
    }
  }
}

TEST(Layout, PaintedBandsAndLabels) {
  const auto bands = backgroundBands(1000, 700, false);
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0].fill, colour::kSidebar);
  EXPECT_EQ(bands[1].area, (Rect{0, 0, 1000, 80}));
  // Ends at 976, the same 24 pixels from the right edge as the controls.
  EXPECT_EQ(bands[2].area, (Rect{238, 104, 738, 548}));
  EXPECT_EQ(bands[3].area, (Rect{0, 668, 1000, 32}));

  const auto labels = windowLabels(1000, 700, false, "guía.md", "Listo", 130);
  EXPECT_EQ(labels[0].text, "Tessuro");
  EXPECT_EQ(labels[0].colour, colour::kAccent);
  EXPECT_EQ(labels[0].font, FontKind::Title);
  EXPECT_EQ(labels[3].text, "guía.md");
  EXPECT_EQ(labels[5].text, "Ctrl+O  Abrir\nCtrl+F  Buscar\nCtrl+P  Imprimir");
  EXPECT_EQ(labels[5].format, LabelFormat::WordBreak);
  // The status text gets the width less 185, here 815.
  EXPECT_EQ(labels[7].area, (Rect{20, 676, 815, 20}));
  EXPECT_EQ(labels[8].text, "130 %");
  EXPECT_EQ(labels[8].area, (Rect{890, 676, 55, 20}));
  // 200 - 185 would leave 15, so the width is raised to 100.
  EXPECT_EQ(windowLabels(200, 700, false, "", "", 100)[7].area.width, 100);
}

TEST(CommandLine, Forms) {
  const auto here = std::filesystem::current_path();
  struct Case {
    // A document is kept as typed, while a relative result folder is made absolute against the
    // current one.
    std::vector<std::string> arguments;
    RunForm form;
    std::filesystem::path folder;
    std::optional<std::string> document;
  };
  // The first argument decides the form, and its case matters: after "notas.md" the rest is
  // ignored, and "--SELF-TEST" is taken as a document name. The web check reads a document first
  // and the folder second, whereas the native check takes just a folder. Without a folder, each
  // check has its own default under TestResults.
  const Case cases[] = {
      {{}, RunForm::Window, "", std::nullopt},
      {{"notas.md", "--self-test", "otro.md"}, RunForm::Window, "", "notas.md"},
      {{"--SELF-TEST"}, RunForm::Window, "", "--SELF-TEST"},
      {{"--self-test"}, RunForm::NativeSelfCheck, here / "TestResults/native", std::nullopt},
      {{"--self-test", "/tmp/r"}, RunForm::NativeSelfCheck, "/tmp/r", std::nullopt},
      {{"--self-test", "r"}, RunForm::NativeSelfCheck, here / "r", std::nullopt},
      {{"--self-test-web"}, RunForm::WebSelfCheck, here / "TestResults/web-native", std::nullopt},
      {{"--self-test-web", "a.md"}, RunForm::WebSelfCheck, here / "TestResults/web-native", "a.md"},
      {{"--self-test-web", "a.md", "/tmp/w"}, RunForm::WebSelfCheck, "/tmp/w", "a.md"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.form, c.form) << c.arguments.size();
    EXPECT_EQ(line.resultFolder, c.folder);
    EXPECT_EQ(line.document, c.document);
  }
  // Compares the name alone, so the folder may differ between machines.
  EXPECT_EQ(errorNotePath().filename(), "Tessuro-native-error.txt");
}

}  // namespace
