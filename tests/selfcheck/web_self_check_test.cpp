// The web self-check's steps over a scripted web view: what it asks for, in which order, the
// files it writes and the verdict.
#include <gtest/gtest.h>

#include "selfcheck/web_self_check.h"
#include "tests/shell/fakes.h"
#include "webhost/page_messages.h"

using nlohmann::json;

namespace {

// Holds the capture and PDF requests so a test decides when (and whether) each one completes.
class ScriptedBrowser final : public Browser {
public:
  std::vector<json> posted;
  struct Job {
    std::string kind;
    std::filesystem::path path;
    Done done;
  };
  std::vector<Job> jobs;

  void print() override {}
  void resize() override {}
  void close() override {}
  void setZoomFactor(double) override {}
  void focus() override {}
  void capture(const std::filesystem::path& path, Done done) override { jobs.push_back({"capture", path, done}); }
  void pdf(const std::filesystem::path& path, Done done) override { jobs.push_back({"pdf", path, done}); }

  // Completes the oldest job, writing its file as the web view would.
  void completeJob() {
    Job job = jobs.front();
    jobs.erase(jobs.begin());
    writeBytes(job.path, job.kind);
    job.done();
  }

protected:
  void startView(GtkWidget*) override {}
  void postJson(const std::string& text) override { posted.push_back(json::parse(text)); }
  void mapDocumentRoot() override {}
  std::string takeDroppedPath() override { return {}; }
};

struct SelfCheckRun {
  ScratchFolder folder;
  ScriptedBrowser browser;
  RecordingWindow window;
  Shell shell;
  WebSelfCheck check{shell, folder.path()};

  SelfCheckRun() {
    shell.browser = &browser;
    shell.window = &window;
    shell.document.generation = 1;
  }
  void exported(int request, const std::string& base64) {
    webMessage(shell, {{"type", "exported"}, {"request", request}, {"data", base64}});
  }
};

json rendered(json errors) {
  return {{"type", "rendered"},  {"generation", 1}, {"errors", std::move(errors)}, {"milliseconds", 12.5},
          {"math", 1},           {"diagrams", 0},   {"headings", json::array({{{"title", "Hola"}, {"level", 1}, {"id", "hola"}}})}};
}

}  // namespace

TEST(WebSelfCheck, ExportsCapturesPrintsAndPassesWhenThePageReportsNoErrors) {
  SelfCheckRun run;
  webMessage(run.shell, rendered(json::array()));

  // The report as the page sent it, plus the start-up time; members in name order, 2 spaces.
  const json report = json::parse(readBytes(run.folder / "render.json"));
  ASSERT_TRUE(report.contains("startupMs"));
  EXPECT_TRUE(report["startupMs"].is_number_unsigned());
  EXPECT_EQ(readBytes(run.folder / "render.json"),
            "{\n  \"diagrams\": 0,\n  \"errors\": [],\n  \"generation\": 1,\n  \"headings\": [\n    {\n      \"id\": "
            "\"hola\",\n      \"level\": 1,\n      \"title\": \"Hola\"\n    }\n  ],\n  \"math\": 1,\n  "
            "\"milliseconds\": 12.5,\n  \"startupMs\": " +
                report["startupMs"].dump() + ",\n  \"type\": \"rendered\"\n}");

  // The first two request ids go to the HTML and the Word export; the capture runs first.
  ASSERT_EQ(run.browser.posted.size(), 2u);
  EXPECT_EQ(run.browser.posted[0], exportMessage("html", 1, run.folder / "completo.html"));
  EXPECT_EQ(run.browser.posted[1], exportMessage("word", 2, run.folder / "completo.docx"));
  EXPECT_EQ(run.shell.pendingExports.at(1), run.folder / "completo.html");
  EXPECT_EQ(run.shell.pendingExports.at(2), run.folder / "completo.docx");
  ASSERT_EQ(run.browser.jobs.size(), 1u);
  EXPECT_EQ(run.browser.jobs[0].kind, "capture");
  EXPECT_EQ(run.browser.jobs[0].path, run.folder / "web-preview.png");

  // The capture's completion starts the PDF; the verdict waits for everything.
  run.browser.completeJob();
  ASSERT_EQ(run.browser.jobs.size(), 1u);
  EXPECT_EQ(run.browser.jobs[0].path, run.folder / "impresion.pdf");
  run.exported(1, "PGh0bWw+");
  run.browser.completeJob();
  EXPECT_FALSE(std::filesystem::exists(run.folder / "web-result.json"));
  EXPECT_EQ(run.window.closes, 0);
  run.exported(2, "UEsDBA==");

  EXPECT_EQ(readBytes(run.folder / "completo.html"), "<html>");
  EXPECT_EQ(readBytes(run.folder / "completo.docx"), std::string("PK\x03\x04", 4));
  const std::string verdict = readBytes(run.folder / "web-result.json");
  EXPECT_EQ(json::parse(verdict)["result"], "PASS");
  EXPECT_NE(verdict.back(), '\n');
  EXPECT_EQ(run.check.exitCode, 0);
  EXPECT_EQ(run.window.closes, 1);
  EXPECT_FALSE(std::filesystem::exists(run.folder / "web-error.txt"));
}

TEST(WebSelfCheck, RenderingErrorsCompleteTheRunAsAFailure) {
  SelfCheckRun run;
  webMessage(run.shell, rendered(json::array({"Fórmula: Missing close brace"})));
  run.exported(1, "");
  run.exported(2, "");
  run.browser.completeJob();
  run.browser.completeJob();
  EXPECT_EQ(json::parse(readBytes(run.folder / "web-result.json"))["result"], "FAIL");
  EXPECT_EQ(run.check.exitCode, 1);
  EXPECT_EQ(run.window.closes, 1);
}

TEST(WebSelfCheck, CountsErrorsOnlyWhenThereAreSome) {
  const std::pair<json, bool> cases[] = {
      {json::object(), false},
      {{{"errors", nullptr}}, false},
      {{{"errors", json::array()}}, false},
      {{{"errors", json::object()}}, false},
      {{{"errors", {"x"}}}, true},
      {{{"errors", {{"a", 1}}}}, true},
      {{{"errors", "texto"}}, true},
      {{{"errors", 0}}, true},
  };
  for (const auto& [result, errors] : cases) EXPECT_EQ(hasRenderErrors(result), errors) << result.dump();
}

TEST(WebSelfCheck, AFailureWritesTheNoteAndEndsTheRunEvenAfterAVerdict) {
  SelfCheckRun run;
  run.check.exitCode = 0;
  reportPageError(run.shell, "Falta la función de impresión a PDF.");
  EXPECT_EQ(readBytes(run.folder / "web-error.txt"), "Falta la función de impresión a PDF.");
  EXPECT_EQ(run.check.exitCode, 1);
  EXPECT_EQ(run.window.closes, 1);
  EXPECT_TRUE(run.window.boxes.empty());

  // A note that cannot be written still ends the run as failed instead of raising.
  run.check.resultFolder = run.folder / "gone" / "deeper";
  EXPECT_NO_THROW(run.check.onFailure("La prueba del visor web ha agotado el tiempo de espera."));
  EXPECT_EQ(run.check.exitCode, 1);
  EXPECT_EQ(run.window.closes, 2);
}

TEST(WebSelfCheck, AnExportThatCannotBeDecodedFailsTheRun) {
  SelfCheckRun run;
  webMessage(run.shell, rendered(json::array()));
  run.exported(1, "no es base64");
  EXPECT_EQ(readBytes(run.folder / "web-error.txt"), "La exportación recibida no es válida.");
  EXPECT_FALSE(std::filesystem::exists(run.folder / "completo.html"));
  EXPECT_EQ(run.check.exitCode, 1);
}

TEST(WebSelfCheck, AFailureStaysAFailureWhenTheOtherStepsCompleteBeforeTheWindowCloses) {
  SelfCheckRun run;
  webMessage(run.shell, rendered(json::array()));
  run.exported(1, "PGh0bWw+");
  run.exported(2, "UEsDBA==");
  run.browser.completeJob();  // the capture
  run.check.onFailure("No se pudo capturar la vista");
  // The window closes later, on an idle callback; the PDF can still complete before that.
  run.browser.completeJob();
  EXPECT_EQ(run.check.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(run.folder / "web-result.json"));
  EXPECT_EQ(readBytes(run.folder / "web-error.txt"), "No se pudo capturar la vista");
  EXPECT_EQ(run.window.closes, 1);
}
