/*
 * Feeds argument lists to the parser of the export command and checks either the request it
 * returns or the UsageError it throws. Refusals are matched by a fragment of their Spanish
 * message, so the words around it may change.
 */
#include <gtest/gtest.h>

#include "convert/arguments.h"

namespace {

using convert::Format;
using convert::parseArguments;
using convert::UsageError;

convert::Request parse(std::vector<std::string> args) { return parseArguments(args); }

TEST(ConvertArguments, ReadsEveryOptionInAnyOrder) {
  // Options stand between the inputs on purpose: the inputs must come out in their own order,
  // without the options' values.
  const auto r = parse({"--to", "pdf", "a.md", "-j", "3", "carpeta", "--strict", "-o", "salida"});
  EXPECT_EQ(r.inputs, (std::vector<std::filesystem::path>{"a.md", "carpeta"}));
  EXPECT_EQ(r.output, std::filesystem::path("salida"));
  EXPECT_EQ(r.format, Format::Pdf);
  EXPECT_EQ(r.jobs, 3u);
  EXPECT_TRUE(r.strict);

  // The number may be joined to -j or, as above, be the next argument.
  EXPECT_EQ(parse({"-j8", "a.md"}).jobs, 8u);
  EXPECT_EQ(parse({"a.md"}).jobs, 0u);  // the number of processors, decided later
  EXPECT_EQ(parse({"a.md", "-o", "-"}).output, std::filesystem::path("-"));
  // After "--" everything is an input, even what looks like an option.
  EXPECT_EQ(parse({"--", "-raro.md", "--strict"}).inputs, (std::vector<std::filesystem::path>{"-raro.md", "--strict"}));
  EXPECT_FALSE(parse({"--", "--strict"}).strict);
}

TEST(ConvertArguments, RefusesWhatCannotRunWithASpanishReason) {
  // A job count must be a number as a whole, so "4x" is refused and not read as 4. An option alone
  // does not count as a document.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "al menos un documento"},
      {{"--strict"}, "al menos un documento"},
      {{"a.md", "--to", "odt"}, "Formato desconocido «odt»"},
      {{"a.md", "--to"}, "Falta el valor de --to"},
      {{"a.md", "-o"}, "Falta el valor de -o"},
      {{"a.md", "-o", "x.pdf", "-o", "y.pdf"}, "una vez"},
      {{"a.md", "-j", "0"}, "entre 1 y 1024"},
      {{"a.md", "-jx"}, "entre 1 y 1024"},
      {{"a.md", "-j", "4x"}, "entre 1 y 1024"},
      {{"a.md", "--verbose"}, "Opción desconocida «--verbose»"},
      {{"-"}, "entrada estándar"},
      {{"a.md", "-o", ""}, "vacío"},
  };
  for (const auto& [args, message] : cases) {
    try {
      parse(args);
      // Reached only when parse returned, that is, when arguments that should be refused were
      // accepted.
      ADD_FAILURE() << "accepted: " << ::testing::PrintToString(args);
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(ConvertArguments, UsageShowsOneExamplePerFormat) {
  const std::string usage = convert::exportUsage();
  for (const char* example : {"-o informe.docx", "-o informe.html", "-o informe.rtf", "-o informe.pdf", "--to pdf -j 4"})
    EXPECT_NE(usage.find(example), std::string::npos) << example;
}

}  // namespace
