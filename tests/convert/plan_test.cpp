/*
 * Checks how planJobs turns inputs, an optional output and an optional format into jobs and
 * problems, comparing paths and messages without running a conversion. The tests build a small
 * tree in a Scratch folder, pack their choices with request() and compare the plan with paths
 * under that folder. A request that makes no sense as a whole throws convert::UsageError. An input
 * that cannot be used becomes an entry in problems and leaves the jobs of the others in place.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "convert/plan.h"

namespace {

namespace fs = std::filesystem;
using convert::Format;
using convert::planJobs;
using convert::Request;

class Scratch {
public:
  Scratch() {
    // mkdtemp replaces the six X in this buffer, so it needs a writable string, and root can be
    // set only after the call succeeds.
    std::string pattern = (fs::temp_directory_path() / "tessuro-plan-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root = pattern;
  }
  ~Scratch() {
    // With an error_code, remove_all reports a failed removal here instead of throwing
    // filesystem_error out of a destructor, which would end the test process.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path file(const fs::path& relative, const std::string& text = "# x\n") const {
    fs::create_directories((root / relative).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(root / relative) << text;
    return root / relative;
  }
  fs::path root;
};

// A nullopt output stands for a command without -o, and a nullopt format for one without --to.
Request request(std::vector<fs::path> inputs, std::optional<fs::path> output, std::optional<Format> format) {
  Request r;
  r.inputs = std::move(inputs);
  r.output = std::move(output);
  r.format = format;
  return r;
}

TEST(ConvertPlan, OneFileTakesItsFormatFromTheOutputName) {
  const Scratch s;
  const fs::path in = s.file("informe.md");
  // The mixed spellings require the extension to match in any case, with htm and html giving the
  // same format.
  for (const auto& [name, format] : std::vector<std::pair<std::string, Format>>{
           {"a.docx", Format::Docx}, {"a.HTM", Format::Html}, {"a.html", Format::Html}, {"a.rtf", Format::Rtf}, {"a.Pdf", Format::Pdf}}) {
    const auto plan = planJobs(request({in}, s.root / name, std::nullopt));
    ASSERT_EQ(plan.jobs.size(), 1u);
    EXPECT_EQ(plan.jobs[0].format, format) << name;
    // The output keeps the name as typed: a.HTM does not become a.html.
    EXPECT_EQ(plan.jobs[0].output, s.root / name);
  }
  // --to wins over the extension; standard output needs --to.
  EXPECT_EQ(planJobs(request({in}, s.root / "a.docx", Format::Pdf)).jobs[0].format, Format::Pdf);
  EXPECT_EQ(planJobs(request({in}, "-", Format::Html)).jobs[0].output, fs::path("-"));
  EXPECT_THROW(planJobs(request({in}, "-", std::nullopt)), convert::UsageError);
  EXPECT_THROW(planJobs(request({in}, s.root / "a.txt", std::nullopt)), convert::UsageError);
  EXPECT_THROW(planJobs(request({in}, std::nullopt, std::nullopt)), convert::UsageError);
}

TEST(ConvertPlan, FoldersKeepTheirTreeAndOnlyMarkdownIsTaken) {
  const Scratch s;
  s.file("docs/a.md");
  s.file("docs/sub/b.markdown");
  s.file("docs/sub/deep/C.MD");
  s.file("docs/notas.txt");
  s.file("docs/imagen.png");
  const fs::path out = s.root / "salida";
  const auto plan = planJobs(request({s.root / "docs"}, out, Format::Docx));
  ASSERT_TRUE(plan.problems.empty());
  std::vector<fs::path> outputs;
  for (const auto& j : plan.jobs) outputs.push_back(j.output);
  // The comparison covers order as well as places. C.MD keeps the case of its stem and loses only
  // its extension, and the text and PNG files yield no job.
  EXPECT_EQ(outputs, (std::vector<fs::path>{out / "a.docx", out / "sub/b.docx", out / "sub/deep/C.docx"}));
  EXPECT_EQ(plan.jobs[1].shown, (s.root / "docs/sub/b.markdown").string());

  // Without -o every output lands beside its input.
  const auto beside = planJobs(request({s.root / "docs"}, std::nullopt, Format::Pdf));
  EXPECT_EQ(beside.jobs[2].output, s.root / "docs/sub/deep/C.pdf");
  // Several files into a folder keep their places below the folder they share; a folder is
  // also named by a trailing slash.
  const auto several = planJobs(request({s.root / "docs/a.md", s.root / "docs/sub/b.markdown"}, s.root / "nueva/", Format::Rtf));
  ASSERT_EQ(several.jobs.size(), 2u);
  // The shared folder is docs, so docs/sub/b.markdown keeps sub/ and docs/a.md sits at the top of
  // nueva.
  EXPECT_EQ(several.jobs[0].output, s.root / "nueva/a.rtf");
  EXPECT_EQ(several.jobs[1].output, s.root / "nueva/sub/b.rtf");
  // A folder and a file above it: below the folder they share.
  const auto mixed = planJobs(request({s.root / "docs/sub/deep/", s.root / "docs/a.md"}, s.root / "m", Format::Html));
  std::vector<fs::path> places;
  for (const auto& j : mixed.jobs) places.push_back(j.output);
  // Jobs follow the order of the inputs, so the deep folder comes first although a.md lies above
  // it.
  EXPECT_EQ(places, (std::vector<fs::path>{s.root / "m/sub/deep/C.html", s.root / "m/a.html"}));
  const auto oneIntoFolder = planJobs(request({s.root / "docs/a.md"}, s.root / "nueva/", Format::Rtf));
  EXPECT_EQ(oneIntoFolder.jobs.at(0).output, s.root / "nueva/a.rtf");
  // A folder needs --to: -o names a folder then.
  EXPECT_THROW(planJobs(request({s.root / "docs"}, s.root / "x.pdf", std::nullopt)), convert::UsageError);
}

TEST(ConvertPlan, MissingInputsAndFoldersWithoutMarkdownAreProblemsNotUsageErrors) {
  const Scratch s;
  const fs::path good = s.file("a.md");
  s.file("vacia/notas.txt");
  const auto plan = planJobs(request({good, s.root / "falta.md", s.root / "vacia"}, s.root / "out", Format::Html));
  EXPECT_EQ(plan.jobs.size(), 1u);
  ASSERT_EQ(plan.problems.size(), 2u);
  // Problems come in the order of the inputs too, the missing file before the empty folder.
  EXPECT_NE(plan.problems[0].message.find("No se encontró el documento"), std::string::npos);
  EXPECT_NE(plan.problems[0].message.find("falta.md"), std::string::npos);
  EXPECT_NE(plan.problems[1].message.find("no contiene documentos Markdown"), std::string::npos);
  const auto single = planJobs(request({s.root / "falta.md"}, s.root / "x.pdf", std::nullopt));
  EXPECT_TRUE(single.jobs.empty());
  EXPECT_EQ(single.problems.size(), 1u);
}

TEST(ConvertPlan, AnOutputThatResolvesToAnInputIsRefused) {
  const Scratch s;
  const fs::path in = s.file("dir/Informe.docx", "# no soy Word\n");  // Markdown under a Word name
  fs::create_symlink(s.root / "dir", s.root / "enlace");
  fs::create_hard_link(in, s.root / "dir/duro.docx");
  // Comparing text would catch only the first spelling. The others need dots and links resolved,
  // case ignored, and the hard link recognised as the same file under an unrelated name.
  const std::vector<fs::path> spellings = {
      in, s.root / "dir/../dir/Informe.docx", s.root / "enlace/Informe.docx", s.root / "dir/INFORME.DOCX", s.root / "dir/duro.docx"};
  for (const fs::path& out : spellings) {
    const auto plan = planJobs(request({in}, out, std::nullopt));
    EXPECT_TRUE(plan.jobs.empty()) << out;
    ASSERT_EQ(plan.problems.size(), 1u) << out;
    EXPECT_NE(plan.problems[0].message.find("conservar el Markdown original"), std::string::npos);
  }
  // Converting beside the input with the input's own format is refused the same way.
  EXPECT_TRUE(planJobs(request({in}, std::nullopt, Format::Docx)).jobs.empty());
  // Two documents that would write one file: the second is refused.
  const fs::path md = s.file("dos/x.md"), markdown = s.file("dos/x.markdown");
  // x.md and x.markdown both lead to x.pdf, so one job stays and the other becomes a problem.
  const auto twice = planJobs(request({s.root / "dos"}, std::nullopt, Format::Pdf));
  EXPECT_EQ(twice.jobs.size(), 1u);
  ASSERT_EQ(twice.problems.size(), 1u);
  EXPECT_NE(twice.problems[0].message.find("ya la escribe"), std::string::npos);
}

}  // namespace
