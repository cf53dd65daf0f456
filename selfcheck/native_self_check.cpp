/*
 * Runs the format sample and the formula sample through the parser, the writers and the native
 * control, saving each product in the folder as it goes. Each stage feeds the next: the parsed
 * document gives RTF, the RTF is streamed into a control, and mapPositions then relates headings
 * and links to the control's text before they are checked. expect throws at the first failed
 * check, so products saved before it remain while later stages do not run. The results file is
 * written last, after a timed parse of the large sample.
 */
#include "selfcheck/native_self_check.h"

#include <cairo.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/url.h"
#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/image.h"
#include "md/math/parser.h"
#include "md/writers/rtf.h"
#include "base/utf.h"
#include "md/writers/word.h"
#include "native/pagination.h"
#include "native/rich_text_view.h"
#include "selfcheck/samples.h"
#include "base/files.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t microseconds(Clock::time_point from, Clock::time_point to) {
  // The division drops the remainder, so 1999 ns counts as 1 µs.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() / 1000;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// 20 x 20 opaque pixels of #256C57, as PNG.
std::string testPicture() {
  // The Bitmap owns the surface and releases it through cairo_surface_destroy; the drawing context
  // is separate and is destroyed by hand below.
  native::Bitmap bitmap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20), cairo_surface_destroy);
  cairo_t* cr = cairo_create(bitmap.get());
  cairo_set_source_rgba(cr, 0x25 / 255.0, 0x6C / 255.0, 0x57 / 255.0, 1.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return native::encodePng(bitmap);
}

// The resident set of the process, which is what the working set is on Windows.
std::int64_t workingSetBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives the figure in kB. From "VmRSS:   1234 kB", stoll skips the blanks, stops at
  // the unit and yields 1234, returned as 1263616 bytes. Without such a line, or without the file,
  // the result is 0.
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// The control's text from a heading's position over the length of the heading's text.
bool headingInPlace(const native::RichEdit& control, const md::Heading& heading) {
  // Positions count UTF-16 units, so the heading is converted before its length is used; the byte
  // length would overshoot after an accented letter.
  const std::u16string expected = base::toUtf16(heading.text);
  const auto start = static_cast<std::int32_t>(heading.position);
  return control.textRange(start, start + static_cast<std::int32_t>(expected.size())) == expected;
}

std::vector<native::PageRange> measure(native::RichEdit& control, const native::DeviceContext& screen) {
  try {
    return native::measurePages(control, screen, native::a4Page);
  } catch (const native::PageFailure& failure) {
    // expect(false) throws, so a PageFailure leaves here as the usual failed-check error named
    // after its check; the rethrow below is not reached.
    expect(false, failure.check);
    throw;
  }
}

}  // namespace

void expect(bool condition, std::string_view name) {
  if (!condition) throw std::runtime_error("Prueba fallida: " + std::string(name));
}

void runNativeSelfCheck(const std::filesystem::path& folder) {
  std::error_code error;
  // With an error code the call does not throw, and a folder that already exists is no error.
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("No se pudo crear la carpeta de resultados " + folder.string() + ".");
  const std::string sample = formatSample();
  try {
    base::writeFileAtomically(folder / "prueba.png", testPicture());
  } catch (const std::runtime_error&) {
    // A missing picture is not fatal here: the run then fails at "imagen RTF".
  }
  // The sample refers to prueba.png by bare name, so the picture and ejemplo.md are written to the
  // same folder, and the image cache is given the sample's path.
  const std::filesystem::path samplePath = std::filesystem::absolute(folder / "ejemplo.md");
  base::writeFileAtomically(samplePath, sample);

  // The format sample through every writer.
  const Clock::time_point parseStart = Clock::now();
  // The time taken covers parsing, setting up the image cache and writing the RTF, but not loading
  // the control.
  md::Document document = md::parse(sample);
  md::ImageCache images(samplePath);
  md::RtfText written = md::writeRtf(document, &images, 8500);
  // A reference into written, which must therefore outlive each use of rtf.
  const std::string& rtf = written.rtf;
  const std::int64_t parseAndRtfUs = microseconds(parseStart, Clock::now());

  // One heading comes from formatSample's own text, so welcomeText has to supply the other four;
  // adding or removing a heading in either changes this number.
  expect(document.headings.size() == 5, "índice de títulos");
  expect(contains(md::plain(document.root()), "cursiva anidada"), "texto de formato anidado");
  expect(contains(rtf, "\\trowd"), "tabla RTF");
  expect(contains(rtf, "\\dibitmap0"), "imagen RTF");
  const std::string html = md::writeHtml(document, &images, "Prueba");
  expect(contains(html, "data:image/png;base64,"), "imagen HTML");
  // The sample contains a literal script element and a javascript link, so these two checks have
  // something to find if either reaches the HTML as markup.
  expect(!contains(html, "<script>"), "HTML escapado");
  expect(!contains(html, "href=\"javascript:"), "URL segura");
  expect(contains(html, "&amp;"), "entidades HTML");
  base::writeFileAtomically(folder / "ejemplo.rtf", rtf);
  base::writeFileAtomically(folder / "ejemplo.html", html);
  base::writeFileAtomically(folder / "ejemplo.docx", md::writeDocx(document, &images));

  // The format sample in the native control.
  std::unique_ptr<native::RichEdit> control = native::RichEdit::create();
  expect(control != nullptr, "control nativo");
  native::streamRtf(*control, rtf);
  // Has to follow streamRtf, since it works on the text the control has loaded; the link and
  // heading checks below read positions after it.
  native::mapPositions(*control, written, document);
  const std::u16string text = native::controlText(*control);
  expect(contains(text, u"Negrita con cursiva anidada"), "RTF nativo");
  expect(contains(text, u"Tercero"), "listas nativas");
  for (const md::RtfText::Link& link : written.links) {
    // Links that webScheme turns down are not expected to be active in the control.
    if (!base::webScheme(link.href)) continue;
    expect(link.start >= 0 && link.start < link.end, "posición del enlace después de tablas");
    // Effects can be read only for the selection, so each link is selected first.
    control->select(link.start, link.end);
    expect((control->selectionEffects() & native::effect::link) != 0, "enlace nativo activo");
  }
  for (const md::Heading& heading : document.headings)
    expect(headingInPlace(*control, heading), "posición de título nativo");
  expect(control->objectCount() > 0, "imagen en el control nativo");
  base::writeFileAtomically(folder / "texto-nativo.txt", base::toUtf8(text));

  const native::DeviceContext screen;
  const std::vector<native::PageRange> pages = measure(*control, screen);
  std::string pagination;
  for (const native::PageRange& page : pages)
    pagination += std::to_string(page.start) + ".." + std::to_string(page.end) + "\n";
  const native::RenderedPage printed = native::renderPage(*control, screen, native::a4Page, 0);
  // Measuring and drawing are separate calls that must break page 0 at the same position. The test
  // for an empty list comes first because front() needs an element.
  expect(!pages.empty() && printed.end == pages.front().end, "la página dibujada coincide con la paginación");
  pagination += "drawn=" + std::to_string(printed.end);
  base::writeFileAtomically(folder / "paginacion.txt", pagination);
  base::writeFileAtomically(folder / "impresion.png", native::encodePng(printed.bitmap));
  control.reset();

  // The formula sample.
  const std::string formulas = formulaSample();
  base::writeFileAtomically(folder / "formulas.md", formulas);
  md::Document formulaDocument = md::parse(formulas);
  // The formula sample has no pictures, so this cache gets no document path.
  md::ImageCache noImages;
  md::RtfText formulaWritten = md::writeRtf(formulaDocument, &noImages, 10000);
  const std::string& formulaRtf = formulaWritten.rtf;
  expect(contains(formulaRtf, "\\mf") && contains(formulaRtf, "\\mrad"), "fracciones y raíces matemáticas");
  base::writeFileAtomically(folder / "formulas.rtf", formulaRtf);
  base::writeFileAtomically(folder / "formulas.html", md::writeHtml(formulaDocument, &noImages, "Fórmulas"));
  base::writeFileAtomically(folder / "formulas.docx", md::writeDocx(formulaDocument, &noImages));

  std::unique_ptr<native::RichEdit> formulaControl = native::RichEdit::create();
  expect(formulaControl != nullptr, "control nativo");
  native::streamRtf(*formulaControl, formulaRtf);
  native::mapPositions(*formulaControl, formulaWritten, formulaDocument);
  const std::u16string formulaText = native::controlText(*formulaControl);
  // A LaTeX command left in the control's text would mean a formula was copied instead of
  // converted; the next check is the reverse case, code whose dollars must survive.
  expect(!contains(formulaText, u"\\frac") && !contains(formulaText, u"\\sqrt"), "LaTeX convertido en ecuaciones");
  expect(contains(formulaText, u"$x^2$"), "código literal con dólares");
  // The last heading and the only link come after the equations, so a wrong count of equation
  // characters would shift them.
  expect(!formulaDocument.headings.empty() && headingInPlace(*formulaControl, formulaDocument.headings.back()),
         "índice después de las ecuaciones");
  expect(formulaWritten.links.size() == 1 && formulaWritten.links.front().start >= 0, "enlace después de las ecuaciones");
  // The source reads "E = mc^2" with spaces, so a match without them comes from the converted
  // equation. Its two characters are then selected to test the math effect.
  const std::int32_t equation = formulaControl->find(u"E=", 0, -1);
  expect(equation >= 0, "texto de ecuación nativa");
  formulaControl->select(equation, equation + 2);
  expect((formulaControl->selectionEffects() & native::effect::math) != 0, "Windows renderiza zonas matemáticas");
  const native::RenderedPage formulaPage = native::renderPage(*formulaControl, screen, native::formulaPage, 0);
  base::writeFileAtomically(folder / "formulas.png", native::encodePng(formulaPage.bitmap));
  formulaControl.reset();

  // The outcome is kept in a flag and checked after the try block: expect throws
  // std::runtime_error too, and the catch would swallow it inside.
  bool refused = false;
  try {
    md::math::Parser parser("\\commandThatDoesNotExist{x}");
    parser.parse();
  } catch (const std::runtime_error&) {
    refused = true;
  }
  expect(refused, "comandos desconocidos no cambian silenciosamente la fórmula");

  const std::string large = largeSample();
  // The clock starts after the large text has been built, so only parsing is measured.
  const Clock::time_point largeStart = Clock::now();
  const md::Document largeDocument = md::parse(large);
  const std::int64_t largeParseUs = microseconds(largeStart, Clock::now());

  // PASS can be a fixed word because a failed check has already thrown. The memory figure is read
  // here, while both the sample and the large document are still held.
  const std::string results = "{\"result\":\"PASS\",\"headings\":" + std::to_string(document.headings.size()) +
                              ",\"printPages\":" + std::to_string(pages.size()) +
                              ",\"parseAndRtfUs\":" + std::to_string(parseAndRtfUs) +
                              ",\"largeCharacters\":" + std::to_string(large.size()) +
                              ",\"largeParseUs\":" + std::to_string(largeParseUs) +
                              ",\"workingSetBytes\":" + std::to_string(workingSetBytes()) + "}";
  base::writeFileAtomically(folder / "resultados.json", results);
}
