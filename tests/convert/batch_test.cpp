/*
 * Tests the running of a batch, its report and the search for warnings. In the batch tests a
 * lambda takes the place of the conversion, so no document is read or written: runBatch hands it
 * each job, and it returns warnings or throws. The reporter writes to a string stream, where the
 * tests look for whole lines. The last test parses a Markdown text and lets findWarnings ask two
 * callbacks which pictures and formulas are usable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "convert/batch.h"
#include "convert/warnings.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"

namespace {

using convert::Job;
using convert::Plan;
using convert::Warning;

// Makes n jobs shown as d0.md, d1.md and so on. The lambdas pick their document by that shown
// name, and the report uses it too.
Plan planOf(std::size_t n) {
  Plan plan;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string number = std::to_string(i);
    plan.jobs.push_back({std::string("/x/").append(number).append(".md"), "/y", convert::Format::Html,
                         std::string("d").append(number).append(".md")});
  }
  return plan;
}

TEST(ConvertBatch, FailuresStayWithTheirDocumentAndTheSummaryCountsEverything) {
  Plan plan = planOf(20);
  // A problem is a document that failed before it could become a job. It is reported and counted
  // like the others.
  plan.problems.push_back({"falta.md", "No se encontró el documento «falta.md»."});
  std::ostringstream err;
  convert::Reporter reporter(err, false, plan.jobs.size() + plan.problems.size());
  const auto summary = convert::runBatch(plan, 4, false, [](const Job& job, bool) -> std::vector<Warning> {
    if (job.shown == "d3.md") throw std::runtime_error("No se pudo escribir «d3.docx».");
    if (job.shown == "d5.md") throw std::bad_alloc();
    if (job.shown == "d7.md") return {{12, "la fórmula «\\foo» no se reconoce; queda su código."}, {0, "otro"}};
    return {};
  }, reporter);
  // 20 jobs and 1 problem make 21. The problem, d3 and d5 fail, which leaves 18 written; d7 is
  // among them, since without strict its 2 warnings do not stop it.
  EXPECT_EQ(summary.total, 21u);
  EXPECT_EQ(summary.written, 18u);
  EXPECT_EQ(summary.failed, 3u);
  EXPECT_EQ(summary.warnings, 2u);
  reporter.finish(summary);
  const std::string text = err.str();
  EXPECT_NE(text.find("falta.md: error: No se encontró el documento «falta.md».\n"), std::string::npos) << text;
  EXPECT_NE(text.find("d3.md: error: No se pudo escribir «d3.docx».\n"), std::string::npos);
  EXPECT_NE(text.find("d5.md: error: no hay memoria suficiente"), std::string::npos);
  EXPECT_NE(text.find("d7.md:12: aviso: la fórmula «\\foo» no se reconoce; queda su código.\n"), std::string::npos);
  EXPECT_NE(text.find("d7.md: aviso: otro\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);  // no progress line when no terminal watches
  // The text searched for ends before the elapsed time, which changes from run to run.
  EXPECT_NE(text.find("Escritos 18 de 21 documentos, con 2 avisos y 3 errores, en "), std::string::npos);
}

TEST(ConvertBatch, StrictTurnsWarningsIntoAFailure) {
  const Plan plan = planOf(2);
  std::ostringstream err;
  convert::Reporter reporter(err, false, 2);
  // The strict flag reaches the conversion as well, and runBatch counts a document that returns
  // warnings as failed.
  const auto summary = convert::runBatch(plan, 1, true, [](const Job& job, bool strict) -> std::vector<Warning> {
    EXPECT_TRUE(strict);
    if (job.shown == "d1.md") return {{3, "el diagrama Mermaid se deja como bloque de código."}};
    return {};
  }, reporter);
  EXPECT_EQ(summary.written, 1u);
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_NE(err.str().find("d1.md: error: no se escribió por 1 aviso (--strict)."), std::string::npos) << err.str();
}

TEST(ConvertBatch, NeverHoldsMoreDocumentsThanThreadsAndUsesThemAll) {
  const Plan plan = planOf(64);
  std::ostringstream err;
  convert::Reporter reporter(err, true, 64);
  std::atomic<int> active{0}, most{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  convert::runBatch(plan, 4, false, [&](const Job&, bool) -> std::vector<Warning> {
    const int now = ++active;
    // Raises the maximum to this thread's count without a lock. When another thread changes it
    // first, the failed exchange reloads seen, and the loop goes on only while now is still
    // larger.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
    // Each document waits until all four threads have one (or a generous time has passed), so a
    // loaded machine that starts the threads late cannot hide that they all work at once.
    while (most.load() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --active;
    return {};
  }, reporter);
  // Equality checks both sides: fewer would mean idle threads, more would mean too many documents
  // held at once.
  EXPECT_EQ(most.load(), 4);
  // On a terminal the progress line is rewritten in place and cleared before the summary.
  reporter.finish({64, 64, 0, 0, 1.25});
  const std::string text = err.str();
  EXPECT_NE(text.find("\r\x1b[K[64/64] d"), std::string::npos);
  EXPECT_NE(text.find("\r\x1b[KEscritos 64 de 64 documentos, con 0 avisos y 0 errores, en 1,2 s.\n"), std::string::npos) << text;
}

TEST(ConvertWarnings, NameTheLineOfEachPictureFormulaAndDiagram) {
  const std::string source =
      "# T\n\n![a](falta.png)\n\n$x^2$ y $\\raro{x}$\n\n```mermaid\ngraph TD\n```\n\n![b](bien.png) ![c](falta.png)\n\n$$\\raro{y}$$\n\n"
      "<p align=\"center\"><img src=\"bien.png\"> <img src=\"otra.png\" width=\"10\"></p>\n";
  const md::Document document = md::parse(source);
  // The two images differ only in png, filled in one and empty in the other; that is how a
  // readable picture is told from a missing one here.
  md::Image good;
  good.png = "png";
  const md::Image missing;
  const md::Formulas formulas(document);  // the writers' parse: \\raro is no command it knows
  // The written return type matters: without it the lambda would return a copy of the image, and
  // the reference taken from it would not outlive the call.
  const convert::WarningChecks checks{[&](std::string_view src) -> const md::Image& { return src == "bien.png" ? good : missing; },
                                      [&](const md::Node& span) { return formulas.tree(span) != nullptr; }};
  const std::vector<Warning> found = convert::findWarnings(document, source, checks);
  std::vector<std::size_t> lines;
  for (const Warning& w : found) lines.push_back(w.line);
  // The picture missing twice is one warning that names both lines.
  EXPECT_EQ(lines, (std::vector<std::size_t>{3, 5, 7, 13, 15}));
  // Stops the test before the indexing below could go past the end.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].text, "no se pudo leer la imagen «falta.png»; queda su texto alternativo. (2 veces, en las líneas 3, 11)");
  EXPECT_EQ(found[0].count, 2u);
  EXPECT_EQ(found[1].text, "la fórmula «\\raro{x}» no se reconoce; queda su código.");
  EXPECT_EQ(found[2].text, "el diagrama Mermaid se deja como bloque de código.");
  EXPECT_EQ(found[4].text, "no se pudo leer la imagen «otra.png»; queda su texto alternativo.");
}

}  // namespace
