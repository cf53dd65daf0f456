// The converter as a user runs it: a whole process with no display, its exit codes and
// messages, and its files read back by the programs people use (pandoc, LibreOffice, the Nu
// HTML checker, poppler).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <regex>

#include "tests/convert/program_run.h"

namespace {

using namespace program_run;

// 8 x 8 red pixels.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x08\x08\x02"
    "\x00\x00\x00\x4b\x6d\x29\xdc\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x80\x15\x61\x17"
    "\x1d\xb4\x12\x00\x28\xff\x3f\xc1\x6e\xec\xdf\x61\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    75);

// A document with every kind of content the checks look for.
const char* kDocument =
    "# Informe de prueba\n\n"
    "Texto con **negrita**, *cursiva* y un [enlace](https://example.org/pagina).\n\n"
    "## Listas\n\n- primero\n- segundo\n\n1. uno\n2. dos\n\n"
    "## Tabla\n\n| Nombre | Valor |\n|---|---|\n| alfa | 1 |\n| beta | 2 |\n\n"
    "## Imagen\n\n![rojo](rojo.png) y otra vez ![rojo](rojo.png)\n\n"
    "## Fórmulas\n\nEn línea $E=mc^2$ y aparte:\n\n$$\\frac{a}{b}$$\n\n"
    "```\ncodigo();\n```\n";

TEST(ConvertProgram, WordFileReadsBackInPandocWithEveryFormulaAsTex) {
  if (!have("pandoc")) GTEST_SKIP() << "pandoc missing";
  const Scratch s;
  s.write("rojo.png", kPng);
  const fs::path in = s.write("informe.md", kDocument);
  const Result run = tessuro("--export " + q(in) + " -o " + q(s.root / "informe.docx"));
  ASSERT_EQ(run.code, 0) << run.out;
  const Result back = shell("pandoc -f docx -t markdown --extract-media=" + q(s.root / "media") + " " + q(s.root / "informe.docx") + " 2>&1");
  ASSERT_EQ(back.code, 0) << back.out;
  // These are pandoc's spellings, not the source's: the item "- primero" returns with three spaces
  // after the dash, and E=mc^2 returns as E = mc^{2}.
  for (const char* expected : {"# Informe de prueba", "## Listas", "-   primero", "1.  uno", "alfa", "beta",
                               "https://example.org/pagina", "![", "$E = mc^{2}$", "$$\\frac{a}{b}$$", "codigo();"})
    EXPECT_NE(back.out.find(expected), std::string::npos) << expected << " in\n" << back.out;
  // The picture used twice is stored once, and the package is compressed.
  const Result list = shell("unzip -v " + q(s.root / "informe.docx"));
  // Pictures are numbered from image1, so an image2 entry would mean that the second use was
  // stored again.
  EXPECT_EQ(std::regex_search(list.out, std::regex("media/image2")), false) << list.out;
  // unzip -v shows "Defl:" in its method column for deflated entries; entries kept uncompressed
  // show "Stored".
  EXPECT_NE(list.out.find("Defl:"), std::string::npos) << list.out;
}

TEST(ConvertProgram, LibreOfficeOpensTheWordAndRtfFiles) {
  if (!have("soffice") || !have("pdftotext")) GTEST_SKIP() << "LibreOffice or poppler missing";
  const Scratch s;
  s.write("rojo.png", kPng);
  const fs::path in = s.write("informe.md", kDocument);
  ASSERT_EQ(tessuro("--export " + q(in) + " -o " + q(s.root / "w.docx")).code, 0);
  ASSERT_EQ(tessuro("--export " + q(in) + " -o " + q(s.root / "r.rtf")).code, 0);
  // A profile inside the scratch folder keeps this run apart from a LibreOffice the user may have
  // open, which could otherwise take over the request. One start converts both files.
  const Result office = shell("soffice -env:UserInstallation=file://" + s.root.string() + "/perfil --headless --convert-to pdf --outdir " +
                              q(s.root / "lo") + " " + q(s.root / "w.docx") + " " + q(s.root / "r.rtf") + " 2>&1");
  ASSERT_EQ(office.code, 0) << office.out;
  // LibreOffice names each result after the stem of its input, so the two inputs need different
  // stems, w and r, to share one output folder.
  for (const char* name : {"w.pdf", "r.pdf"}) {
    const Result text = shell("pdftotext " + q(s.root / "lo" / name) + " - 2>&1");
    for (const char* expected : {"Informe de prueba", "negrita", "alfa", "codigo();"})
      EXPECT_NE(text.out.find(expected), std::string::npos) << name << ": " << expected << " in\n" << text.out;
  }
}

TEST(ConvertProgram, HtmlPassesTheNuChecker) {
  // The checker is a jar in the source tree rather than a command on the PATH, so its presence is
  // tested with exists() and only Java with have().
  const fs::path jar = fs::path(TESSURO_SOURCE_DIR) / "build/tools/node_modules/vnu-jar/build/dist/vnu.jar";
  if (!fs::exists(jar) || !have("java")) GTEST_SKIP() << "vnu-jar or Java missing (scripts/install-deps)";
  const Scratch s;
  s.write("rojo.png", kPng);
  const fs::path in = s.write("informe.md", kDocument);
  ASSERT_EQ(tessuro("--export " + q(in) + " -o " + q(s.root / "p.html")).code, 0);
  const std::string html = slurp(s.root / "p.html");
  // The formula must carry its TeX source as an annotation, and the picture must travel inside the
  // page as a data URI, so that the HTML file needs no companion.
  EXPECT_NE(html.find("<annotation encoding=\"application/x-tex\">"), std::string::npos);
  EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // The checker's exit code is non-zero when it reports an error; --errors-only keeps warnings out
  // of the output.
  const Result check = shell("java -jar " + q(jar) + " --errors-only " + q(s.root / "p.html") + " 2>&1");
  EXPECT_EQ(check.code, 0) << check.out;
}

// Raw HTML that tries to run script, converted to every format and opened as a person would:
// the web page in a real browser (without its content security policy, so that only the
// sanitising stands between the document and the browser), the Word and RTF files in
// LibreOffice. A script that ran would set the title to EJECUTADO.
TEST(ConvertProgram, InjectedScriptRunsNowhere) {
  if (!have("chromium") || !have("soffice")) GTEST_SKIP() << "Chromium or LibreOffice missing";
  const Scratch s;
  const fs::path in = s.write("inyecciones.md", slurp(fs::path(TESSURO_SOURCE_DIR) / "tests/md/writers/injections.md"));
  for (const char* name : {"p.html", "w.docx", "r.rtf"}) ASSERT_EQ(tessuro("--export " + q(in) + " -o " + q(s.root / name)).code, 0) << name;
  std::string html = slurp(s.root / "p.html");
  const std::size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
  // Without this check a missing policy would leave npos as the position, and the erase below
  // would throw instead of explaining what was absent.
  ASSERT_NE(policy, std::string::npos);
  // The erased length runs from the start of the tag through its closing bracket: with the tag at
  // 100 and the bracket at 250, 151 characters go.
  html.erase(policy, html.find('>', policy) + 1 - policy);
  s.write("sin-politica.html", html);
  // --dump-dom prints the document after scripts have had their chance, so a changed title would
  // show in it. The virtual time budget lets timers up to 3000 ms fire without a real wait, and
  // browser logging is dropped.
  const Result browser = shell("chromium --headless --no-sandbox --disable-gpu --user-data-dir=" + q(s.root / "chromium") +
                               " --virtual-time-budget=3000 --dump-dom " + q("file://" + (s.root / "sin-politica.html").string()) + " 2>/dev/null");
  // This has to come before the searches for absent text: a browser that failed to start would
  // print nothing and pass them all.
  ASSERT_NE(browser.out.find("Fin."), std::string::npos) << browser.out;
  EXPECT_EQ(browser.out.find("EJECUTADO"), std::string::npos) << browser.out;
  // Both searches return the first hit, so equal positions mean that the first
  // "javascript:document" in the page begins the longer text from the style attribute. If neither
  // occurs, both are npos and the check also holds.
  EXPECT_EQ(browser.out.find("javascript:document"), browser.out.find("javascript:document.title='EJE'+'CUTADO')\">estilo"))
      << "only the style attribute the page also keeps";
  // LibreOffice writes the two files back as HTML, so whatever it understood as a script, link
  // target or embedded object can be searched for as plain text.
  const Result office = shell("soffice -env:UserInstallation=file://" + s.root.string() + "/perfil --headless --convert-to html --outdir " +
                              q(s.root / "lo") + " " + q(s.root / "w.docx") + " " + q(s.root / "r.rtf") + " 2>&1");
  ASSERT_EQ(office.code, 0) << office.out;
  for (const char* name : {"w.html", "r.html"}) {
    const std::string read = slurp(s.root / "lo" / name);
    // As with the browser, the marker shows that the document was really read, which gives the
    // absences below their meaning.
    EXPECT_NE(read.find("Fin."), std::string::npos) << name;
    for (const char* active : {"<script", "javascript:", "onerror", "onload", "<iframe", "<object", "<embed", "<form"})
      EXPECT_EQ(read.find(active), std::string::npos) << name << ": " << active;
  }
  // The listing shows part names, where a macro project would appear as vba. Word keeps the
  // targets of external links in the relationships part and not in the text, so that part is
  // printed as well.
  const Result parts = shell("unzip -l " + q(s.root / "w.docx") + " && unzip -p " + q(s.root / "w.docx") + " word/_rels/document.xml.rels");
  EXPECT_EQ(parts.out.find("vba"), std::string::npos) << parts.out;
  EXPECT_EQ(parts.out.find("javascript"), std::string::npos) << parts.out;
  // \object is the RTF control word that introduces an embedded object.
  EXPECT_EQ(slurp(s.root / "r.rtf").find("\\object"), std::string::npos);
}

TEST(ConvertProgram, PdfHasTheTextFontsPagesOutlineAndLinks) {
  if (!have("pdfinfo")) GTEST_SKIP() << "poppler missing";
  const Scratch s;
  s.write("rojo.png", kPng);
  const fs::path in = s.write("informe.md", kDocument);
  ASSERT_EQ(tessuro("--export " + q(in) + " -o " + q(s.root / "p.pdf")).code, 0);
  const Result info = shell("pdfinfo " + q(s.root / "p.pdf"));
  // The title is the stem of the input, informe, and not the heading "Informe de prueba": the
  // pattern demands a line end right after the word.
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Title:\\s+informe\\n"))) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+1\\n"))) << info.out;
  const Result text = shell("pdftotext " + q(s.root / "p.pdf") + " -");
  // The position carries over from one search to the next, so each text must appear no earlier
  // than the one before it. Finding "alfa" only above "Listas" would fail.
  std::size_t at = 0;
  for (const char* expected : {"Informe de prueba", "enlace", "Listas", "primero", "alfa", "Fórmulas", "codigo();"}) {
    at = text.out.find(expected, at);
    ASSERT_NE(at, std::string::npos) << expected << " in order in\n" << text.out;
  }
  // tail drops the two header lines of pdffonts, leaving one line per font.
  const Result fonts = shell("pdffonts " + q(s.root / "p.pdf") + " | tail -n +3");
  // A PDF without fonts would give no lines, and the search for " no " below would then pass for
  // the wrong reason.
  EXPECT_FALSE(fonts.out.empty());
  // The columns for embedded, subset and Unicode map hold yes or no, so a " no " in any of the
  // three fails the check.
  EXPECT_EQ(fonts.out.find(" no "), std::string::npos) << "a font is not embedded:\n" << fonts.out;
  const std::string bytes = slurp(s.root / "p.pdf");
  // The file is searched as raw bytes, so this holds only while link addresses and outline titles
  // are written as literal strings outside compressed streams. A change to how the PDF is packed
  // would break these checks even if readers still showed the links.
  EXPECT_NE(bytes.find("/URI (https://example.org/pagina)"), std::string::npos);
  for (const char* title : {"/Title (Listas)", "/Title (Tabla)", "/Title (Imagen)"})
    EXPECT_NE(bytes.find(title), std::string::npos) << title;
}

// The whole text reaches the PDF: a 20,000-character paragraph wraps, and a table row taller
// than a page says how it is shown; under --strict that warning writes nothing.
TEST(ConvertProgram, PdfKeepsEveryWordAndSaysWhatItReshapes) {
  if (!have("pdftotext")) GTEST_SKIP() << "poppler missing";
  const Scratch s;
  std::string words;
  // Each round adds 8 characters, so 2500 rounds give the 20,000 of the paragraph.
  for (int i = 0; i < 2500; ++i) words += "palabra ";
  const fs::path text = s.write("t.md", words);
  ASSERT_EQ(tessuro("--export " + q(text) + " -o " + q(s.root / "t.pdf")).code, 0);
  // grep -o prints one line per match, so wc counts words and not lines of text. A word lost,
  // repeated or split across two lines would change the count.
  EXPECT_EQ(shell("pdftotext " + q(s.root / "t.pdf") + " - | grep -o palabra | wc -l").out, "2500\n");

  const fs::path table = s.write("tabla.md", "| a | b |\n|---|---|\n| " + words + " | corto |\n");
  const Result r = tessuro("--export " + q(table) + " -o " + q(s.root / "tabla.pdf"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("aviso: una fila de tabla es más alta que una página"), std::string::npos) << r.out;
  EXPECT_EQ(shell("pdftotext " + q(s.root / "tabla.pdf") + " - | grep -o palabra | wc -l").out, "2500\n");
  EXPECT_NE(tessuro("--export " + q(table) + " -o " + q(s.root / "estricto.pdf") + " --strict").code, 0);
  EXPECT_FALSE(fs::exists(s.root / "estricto.pdf"));
}

// The exit codes checked here are 0 when the file is written, even with warnings, 1 when a
// document fails, and 2 when the command itself is wrong.
TEST(ConvertProgram, ExitCodesMessagesAndNothingPartial) {
  const Scratch s;
  const fs::path good = s.write("bien.md", "# Bien\n");
  const fs::path warned = s.write("aviso.md", "# A\n\n![x](falta.png)\n\n$\\nohay{x}$\n\n```mermaid\ngraph TD\n```\n");

  Result r = tessuro("--export");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("Indica al menos un documento"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tessuro --export ENTRADA"), std::string::npos) << r.out;
  // An unknown format is a usage error whether it comes from the extension or, in the next check,
  // from --to.
  EXPECT_EQ(tessuro("--export " + q(good) + " -o " + q(s.root / "x.odt")).code, 2);
  EXPECT_EQ(tessuro("--export " + q(good) + " --to odt").code, 2);

  // Warnings name the document and the line, and the file is still written.
  r = tessuro("--export " + q(warned) + " -o " + q(s.root / "aviso.docx"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("aviso.md:3: aviso: no se pudo leer la imagen «falta.png»"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("aviso.md:5: aviso: la fórmula «\\nohay{x}» no se reconoce"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("aviso.md:7: aviso: el diagrama Mermaid"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(s.root / "aviso.docx"));
  // --strict: the same document fails and nothing is written.
  r = tessuro("--export " + q(warned) + " -o " + q(s.root / "estricto.docx") + " --strict");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("--strict"), std::string::npos);
  EXPECT_FALSE(fs::exists(s.root / "estricto.docx"));

  // An output that is the input itself is refused and the input keeps its bytes.
  const fs::path named = s.write("trampa.html", "# No me borres\n");
  // The extra "." makes the output text differ from the input text, so comparing strings alone
  // would not notice that both are one file.
  r = tessuro("--export " + q(named) + " -o " + q(s.root / "." / "trampa.html"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("conservar el Markdown original"), std::string::npos) << r.out;
  // Reading the input back matters as much as the exit code, since a refusal that came after the
  // output had been opened would already have emptied it.
  EXPECT_EQ(slurp(named), "# No me borres\n");

  // Standard output.
  r = shell(q(TESSURO_EXECUTABLE) + " --export " + q(good) + " -o - --to html 2>/dev/null");
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("<!doctype html>", 0), 0u) << r.out.substr(0, 100);

  // A folder that cannot be created (its parent is a file): a clear message, no file left.
  s.write("archivo", "x");
  // A regular file as parent makes the folder impossible to create for any user, including root,
  // whom missing permissions would not stop.
  r = tessuro("--export " + q(good) + " -o " + q(s.root / "archivo/sub/bien.pdf"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("No se pudo crear la carpeta"), std::string::npos) << r.out;
}

TEST(ConvertProgram, NeverLoadsTheWindowToolkitOrWebEngine) {
  const Scratch s;
  const fs::path in = s.write("a.md", "# A\n\n$x^2$\n");
  // The first two items are wrapped in std::string because a braced list in a range-for needs
  // elements of a single type.
  for (const std::string& arguments : {std::string("--version"), std::string("--help"),
                                       "--export " + q(in) + " -o " + q(s.root / "a.pdf"),
                                       "--export " + q(in) + " -o " + q(s.root / "a.docx")}) {
    // The dynamic loader lists every library it loads, across the launcher's exec too.
    const Result r = shell("env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=libs " + q(TESSURO_EXECUTABLE) + " " + arguments + " 2>&1");
    // The exit code is checked first, since a program that stopped early would load few libraries
    // and pass the searches below. The loader's trace is long, so a failure shows just its first
    // 2000 characters.
    EXPECT_EQ(r.code, 0) << arguments << "\n" << r.out.substr(0, 2000);
    for (const char* library : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
      EXPECT_EQ(r.out.find(library), std::string::npos) << arguments << " loads " << library;
  }
  // --version needs nothing beyond the C and C++ libraries.
  const Result version = shell("LD_DEBUG=libs " + q(TESSURO_EXECUTABLE) + " --version 2>&1");
  for (const char* library : {"libglib", "libpango", "libcairo", "libgdk_pixbuf", "libmd4c"})
    EXPECT_EQ(version.out.find(library), std::string::npos) << "--version loads " << library;
  // Finding the version text proves that the trace above belongs to a run that did its work.
  EXPECT_NE(version.out.find("tessuro 0"), std::string::npos) << version.out;
  const Result help = shell(q(TESSURO_EXECUTABLE) + " --help");
  for (const char* form : {"--self-test", "--self-test-web", "--export ENTRADA", "--help", "--version", "-o informe.pdf"})
    EXPECT_NE(help.out.find(form), std::string::npos) << form;
}

TEST(ConvertProgram, ABatchOfHundredsConvertsAroundItsFailures) {
  const Scratch s;
  // The remainder spreads the documents over folders 0 to 6, so the batch also has to recreate a
  // tree. The number in each name keeps the names distinct.
  for (int i = 0; i < 300; ++i)
    s.write("lote/" + std::to_string(i % 7) + "/doc" + std::to_string(i) + ".md", "# Documento " + std::to_string(i) + "\n\nTexto $x^" + std::to_string(i) + "$.\n");
  // Every decoding the window knows: UTF-16 with its mark, Windows-1252.
  s.write("lote/utf16.md", std::string("\xFF\xFE#\0 \0\xE9\0\n\0", 10));
  // The byte E9 is é in Windows-1252, and before a line end it is not valid UTF-8, so the reader
  // has to fall back to the older encoding.
  s.write("lote/latin.md", "# Caf\xE9\n");
  // One over the 50,000,000-byte limit (sparse, so it costs no disk).
  const fs::path big = s.write("lote/grande.md", "");
  // resize_file extends the empty file with zeros to one byte over the limit.
  fs::resize_file(big, 50'000'001);
  const Result r = tessuro("--export " + q(s.root / "lote") + " -o " + q(s.root / "salida") + " --to docx -j 4");
  // One failed document is enough for exit code 1, although the rest of the batch is written.
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("grande.md: error: El archivo supera el límite de 50 MB."), std::string::npos) << r.out;
  // The 300 numbered documents plus utf16.md and latin.md make the 302 written, and grande.md is
  // the 303rd and the one error. The text stops before whatever follows "en".
  EXPECT_NE(r.out.find("Escritos 302 de 303 documentos, con 0 avisos y 1 error, en "), std::string::npos) << r.out;
  // 293 is 7 x 41 + 6, so that document was written in lote/6 and must keep the folder 6 below
  // salida.
  EXPECT_TRUE(fs::exists(s.root / "salida/6/doc293.docx"));
  EXPECT_FALSE(fs::exists(s.root / "salida/grande.docx"));
  std::size_t temporaries = 0;
  // The comparison adds 1 for each path ending in .tmp, so the total counts temporary files left
  // anywhere in the output tree.
  for (const auto& e : fs::recursive_directory_iterator(s.root / "salida")) temporaries += e.path().extension() == ".tmp";
  EXPECT_EQ(temporaries, 0u);
  // Only the check of the decoded text needs pandoc, so the test goes on without it instead of
  // being skipped.
  if (have("pandoc")) {
    EXPECT_NE(shell("pandoc -f docx -t plain " + q(s.root / "salida/utf16.docx")).out.find("é"), std::string::npos);
    EXPECT_NE(shell("pandoc -f docx -t plain " + q(s.root / "salida/latin.docx")).out.find("Café"), std::string::npos);
  }
}

// A solid PNG of any size, a few bytes per row once deflated: what a picture that unpacks to far
// more than its file looks like.
std::string solidPng(std::uint32_t width, std::uint32_t height) {
  // PNG stores its numbers with the highest byte first. Each cast keeps the low 8 bits of the
  // shifted value: 1000 becomes 00 00 03 E8.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // A chunk is length, type, data and CRC. The length counts the data alone, while the CRC covers
  // type and data, which is why the two are joined in body first.
  auto chunk = [&](std::string_view type, const std::string& data) {
    std::string body = std::string(type) + data;
    return be32(static_cast<std::uint32_t>(data.size())) + body +
           be32(static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string raw;
  // Each row starts with a filter byte of 0, meaning no filter, followed by three bytes per pixel.
  // At 1000 x 1000 that is 1000 x 3001 = 3,001,000 bytes. The product is computed in size_t so
  // that a large width does not wrap at 32 bits.
  for (std::uint32_t y = 0; y < height; ++y) raw += std::string(1, '\0') + std::string(std::size_t{width} * 3, '\x40');
  // compress2 reads size as the room available and overwrites it with the length it produced, so
  // it has to start at the worst case given by compressBound.
  uLongf size = ::compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  ::compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  // Without this cut the unused end of the buffer would go into IDAT as data.
  packed.resize(size);
  // The header data is 13 bytes: width, height, then bit depth 8, colour type 2 for RGB, and zeros
  // for compression, filter and interlace. The explicit length 5 is needed because a plain literal
  // would end at its first zero.
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

TEST(ConvertProgram, APictureUsedUnderManySpellingsIsEmbeddedAsItsOwnBytes) {
  const Scratch s;
  const std::string png = solidPng(1000, 1000);  // 3 MB of pixels in a few KB
  s.write("fotos/foto.png", png);
  fs::create_directory_symlink(s.root / "fotos", s.root / "enlace");
  std::string markdown = "# Fotos\n\n";
  // Five of these differ only in dots and slashes, while enlace/foto.png goes through the symbolic
  // link, so the file is recognised as one only if links are resolved too.
  const char* spellings[] = {"fotos/foto.png", "./fotos/foto.png", "././fotos/foto.png", "fotos/../fotos/foto.png",
                             "enlace/foto.png", "fotos//foto.png"};
  const int uses = 20;
  // Twenty uses over six spellings give the first two spellings four uses each and the other four
  // three each.
  for (int i = 0; i < uses; ++i) markdown += std::string("![f](") + spellings[i % 6] + ")\n\n";
  s.write("doc.md", markdown);
  for (const char* format : {"rtf", "docx", "html"}) {
    const fs::path out = s.root / (std::string("doc.") + format);
    const Result r = tessuro("--export " + q(s.root / "doc.md") + " -o " + q(out));
    ASSERT_EQ(r.code, 0) << format << ": " << r.out;
    EXPECT_EQ(r.out.find(": aviso:"), std::string::npos) << r.out;
    // Each use costs about the file (twice over in RTF's hexadecimal), never its pixels.
    EXPECT_LT(fs::file_size(out), uses * 3 * png.size() + 65536) << format;
  }
  // The Word package stores the picture once, as the file it is.
  const Result listing = shell("unzip -l " + q(s.root / "doc.docx"));
  EXPECT_NE(listing.out.find("word/media/image1.png"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("word/media/image2"), std::string::npos) << listing.out;
  // Equality with the original bytes shows that the picture was copied into the package and not
  // decoded and encoded again.
  EXPECT_EQ(shell("unzip -p " + q(s.root / "doc.docx") + " word/media/image1.png").out, png);
  // \pngblip marks picture data that RTF holds as PNG, so the small size above does not come from
  // leaving the picture out.
  EXPECT_NE(slurp(s.root / "doc.rtf").find("\\pngblip"), std::string::npos);
}

TEST(ConvertProgram, PicturesRefusedForTheirPixelsSaySo) {
  const Scratch s;
  // The header alone declares 7000 x 6000 pixels: refused before any pixel is unpacked.
  const std::string big = solidPng(7000, 6000);
  // The file is a complete PNG with correct checksums, so its 42,000,000 pixels are the reason
  // left for refusing it.
  s.write("grande.png", big);
  s.write("doc.md", "![g](grande.png)\n");
  const Result r = tessuro("--export " + q(s.root / "doc.md") + " -o " + q(s.root / "doc.html"));
  // A refused picture is a warning and not a failure: the page is still written and the exit code
  // stays 0.
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("la imagen «grande.png» tiene 42 millones de píxeles, más de los 40 que se admiten; queda su texto alternativo."),
            std::string::npos) << r.out;
  // The g is the alternative text from the Markdown, which takes the place of the picture.
  EXPECT_NE(slurp(s.root / "doc.html").find("[Imagen: g]"), std::string::npos);
}

}  // namespace
