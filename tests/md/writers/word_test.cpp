/*
 * Checks the Word writer at two depths: the XML that md::WordBody writes for a piece of Markdown,
 * and the whole package that md::writeDocx returns. The first kind goes through body(), which
 * parses the text and writes it into a WordBody; a test that needs the relationships or numbering
 * gathered on the way passes its own and reads its fields afterwards. The second kind goes through
 * readZip, which takes the archive apart, compares its headers with the data and returns the
 * unpacked parts. Expected XML is compared as exact text, so attribute order and the splitting
 * into runs matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include <zlib.h>

#include "md/document.h"
#include "md/writers/image.h"
#include "md/writers/word.h"
#include "md/writers/word_body.h"
#include "md/writers/zip.h"
#include "support.h"

namespace {

using namespace writers_test;

// Writes into the caller's WordBody when one is given, so its rels, nums and counters can be read
// after the call. Otherwise a throwaway one is used and just the XML survives.
std::string body(std::string_view markdown, md::WordBody* word = nullptr) {
  md::WordBody fresh;
  const md::Document document = md::parse(markdown);
  std::string out;
  (word != nullptr ? *word : fresh).write(out, document.root());
  return out;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Reads a little-endian number. The casts to unsigned char matter where char is signed: byte 0xF0
// must count as 240, not -16.
std::uint32_t u16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// The low half comes first: bytes 50 4B 05 06 give 0x4B50 and 0x0605, together 0x06054B50.
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// One archive entry as readZip returns it: data is already unpacked, while flags and method are
// the values of the central directory. It owns copies of its bytes, so the archive string may be
// gone when it is used.
struct Stored {
  std::string name;
  std::string data;
  std::uint32_t flags = 0;
  std::uint32_t method = 0;
};

// A raw deflate stream of a known result size.
std::string inflated(std::string_view packed, std::uint32_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // Negative window bits tell zlib that the stream is raw, with no zlib header or checksum around
  // it, which is how ZIP holds deflated entries.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = size;
  // All the input and room for exactly size bytes are given at once, so a single call has to reach
  // the end of the stream. Data that unpacks to more fails here; data that unpacks to less fails
  // the total_out check.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.total_out, size);
  inflateEnd(&z);
  return out;
}

// Reads an archive through its end record and central directory, checking every field
// against the local header and the stored bytes.
std::vector<Stored> readZip(std::string_view zip) {
  std::vector<Stored> files;
  // The end record takes 22 bytes when no archive comment follows it, so it is found by counting
  // back from the end.
  const std::size_t end = zip.size() - 22;
  // The checks are EXPECT and not ASSERT because gtest's fatal assertions return without a value,
  // which a function returning a vector does not allow. Reading therefore goes on after a
  // mismatch.
  EXPECT_EQ(u32(zip, end), 0x06054B50u);
  const std::uint32_t count = u16(zip, end + 8);
  EXPECT_EQ(u16(zip, end + 10), count);
  const std::uint32_t directory = u32(zip, end + 16);
  // The directory must stop exactly where the end record starts, with nothing in between.
  EXPECT_EQ(u32(zip, end + 12), end - directory);
  std::size_t at = directory;
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(u32(zip, at), 0x02014B50u);
    const std::uint32_t packed = u32(zip, at + 20);
    const std::uint32_t size = u32(zip, at + 24);
    const std::uint32_t nameLength = u16(zip, at + 28);
    const std::uint32_t local = u32(zip, at + 42);
    // The fixed part of a directory entry is 46 bytes and the name follows it. Flags and method
    // are taken from here and the local header is then held against them.
    Stored file{std::string(zip.substr(at + 46, nameLength)), {}, u16(zip, at + 8), u16(zip, at + 10)};
    EXPECT_EQ(u32(zip, local), 0x04034B50u);
    EXPECT_EQ(u16(zip, local + 6), 0x0800u);
    EXPECT_EQ(u16(zip, local + 8), file.method);
    EXPECT_TRUE(file.method == 0 || file.method == 8) << file.method;
    // Every entry must carry the same fixed date, so an archive stamped from the clock would fail.
    EXPECT_EQ(u16(zip, local + 12), 0x0021u);
    EXPECT_EQ(u32(zip, local + 18), packed);
    EXPECT_EQ(u32(zip, local + 22), size);
    EXPECT_EQ(zip.substr(local + 30, nameLength), file.name);
    const std::string_view bytes = zip.substr(local + 30 + nameLength, packed);
    // A stored entry is its own data, so both sizes must agree. For a deflated one, inflated()
    // checks the size.
    if (file.method == 0) {
      EXPECT_EQ(packed, size);
    }
    file.data = file.method == 8 ? inflated(bytes, size) : std::string(bytes);
    // Both copies of the CRC are compared with the unpacked data, not with the packed bytes.
    EXPECT_EQ(u32(zip, local + 14), md::crc32(file.data)) << file.name;
    EXPECT_EQ(u32(zip, at + 16), md::crc32(file.data)) << file.name;
    files.push_back(std::move(file));
    // The step is 51 for "a.txt": 46 and five letters. An extra field or an entry comment would
    // not be skipped, so the next signature check or the comparison with end would fail.
    at += 46 + nameLength;
  }
  EXPECT_EQ(at, end);
  return files;
}

// The expected values are constants because readZip checks archives with md::crc32 itself. An
// error in that function would appear on both sides there and go unnoticed, so this test is what
// the other CRC checks rest on.
TEST(Zip, Crc32) {
  EXPECT_EQ(md::crc32(""), 0u);
  EXPECT_EQ(md::crc32("abc"), 0x352441C2u);
  EXPECT_EQ(md::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(md::crc32(std::string(1000, 'a')), 0x9A38DA03u);  // several eight-byte steps and a tail
}

TEST(Zip, EntriesAndLimits) {
  md::Zip zip;
  zip.add("a.txt", "abc");
  zip.add("dir/ñ.xml", "");
  const std::string small = "x";
  // A view that claims 4 GiB is refused before anything is read or written.
  const std::size_t before = zip.out.size();
  // The length is one more than a 32-bit size field can hold, while the view has a single real
  // byte behind it. Reading the data before checking the length would run past small.
  EXPECT_THROW(zip.add("big", std::string_view(small.data(), std::size_t{1} << 32)), std::runtime_error);
  EXPECT_EQ(zip.out.size(), before);
  // A refused entry must leave the archive usable: finish() still has to give two entries and a
  // directory that agrees with them.
  const std::vector<Stored> files = readZip(zip.finish());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a.txt");
  EXPECT_EQ(files[0].data, "abc");
  EXPECT_EQ(files[1].name, "dir/ñ.xml");
  // This flag marks the name as UTF-8, without which a reader could show the ñ wrongly.
  EXPECT_EQ(files[1].flags, 0x0800u);

  // The entry count field has 16 bits: one entry more could not be read back, so it is refused.
  md::Zip many;
  // Fills the archive to the last count that fits, 65535. The entries share one name, so add has
  // to accept repeated names for the loop to finish.
  for (int i = 0; i < 0xFFFF; ++i) many.add("e", "");
  // A try block instead of EXPECT_THROW lets the message be compared as well; the ADD_FAILURE line
  // runs when nothing was thrown.
  try {
    many.add("e", "");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "El documento es demasiado grande para DOCX.");
  }
}

// The expected strings fix how inline Markdown is cut into runs. In the nested case italic is the
// outermost span, yet w:b comes before w:i, so the order of properties does not follow the
// nesting.
TEST(Word, ParagraphsRunsAndStyles) {
  // The space before the emphasis stays at the end of the first run, and xml:space="preserve"
  // keeps Word from dropping it.
  EXPECT_EQ(body("a *b*"),
            "<w:p><w:r><w:t xml:space=\"preserve\">a </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">b"
            "</w:t></w:r></w:p>");
  // Fragment links jump to the bookmark around the heading's text, whose name is made from that
  // text: T gives t. The heading is complete on its line, so the dashes below it are a rule and
  // not an underline; a rule is an empty paragraph with a bottom border.
  EXPECT_EQ(body("# T\n---"),
            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:bookmarkStart w:id=\"1\" w:name=\"t\"/><w:r><w:t "
            "xml:space=\"preserve\">T</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>"
            "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:color=\"DAE2D8\"/></w:pBdr></w:pPr></w:p>");
  // Two spaces at the end of a line make a hard break, written as w:br. A plain line end becomes a
  // run with one space, so the words on either side do not join.
  EXPECT_TRUE(contains(body("x  \ny\nz"), "<w:r><w:br/></w:r><w:r><w:t xml:space=\"preserve\">y</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"));
  EXPECT_TRUE(contains(body("`c`"), "<w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/></w:rPr>"));
  // Nested spans: each property once, in the order of Word's schema.
  EXPECT_TRUE(contains(body("_**~~`x`~~**_"),
                       "<w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:b/><w:i/><w:strike/><w:shd "
                       "w:val=\"clear\" w:fill=\"F1F4EF\"/></w:rPr>"));
  // The inline HTML tag acts as bold and leaves no tag text behind, while & and a lone < in the
  // text are escaped to keep the XML well formed.
  EXPECT_TRUE(contains(body("<b>&</b> 1 < 2"), "<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">&amp;</w:t></w:r><w:r><w:t xml:space=\"preserve\"> 1 &lt; 2</w:t>"));
}

TEST(Word, Links) {
  md::WordBody word;
  // One link of each kind: a fragment becomes an anchor without a relationship, web and mail
  // addresses take the next rId, and the javascript one is reduced to its text.
  const std::string xml = body("[s](#sec) [w](https://x.example/?a=1&b=2) [m](mailto:a@b.example) [j](javascript:x)", &word);
  constexpr std::string_view kLink = "<w:r><w:rPr><w:color w:val=\"256C57\"/><w:u w:val=\"single\"/></w:rPr>";
  // A fragment no heading has keeps its name as the anchor.
  EXPECT_TRUE(contains(xml, "<w:hyperlink w:anchor=\"sec\">" + std::string(kLink) + "<w:t xml:space=\"preserve\">s</w:t>"));
  EXPECT_TRUE(contains(xml, "<w:hyperlink r:id=\"rId1\">" + std::string(kLink) + "<w:t xml:space=\"preserve\">w</w:t></w:r></w:hyperlink>"));
  EXPECT_TRUE(contains(xml, "<w:hyperlink r:id=\"rId2\">"));
  // The run has no link colour or underline, so the refused link reads as ordinary text.
  EXPECT_TRUE(contains(xml, "<w:r><w:t xml:space=\"preserve\">j</w:t></w:r>"));
  // Counts the web and mail links alone. Numbering starts at 1 in a WordBody used by itself; in a
  // package the first ids go to styles and numbering.
  EXPECT_EQ(word.relCount, 2);
  // The & of the address has to appear as &amp; because Target is an XML attribute.
  EXPECT_EQ(word.rels,
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
            "Target=\"https://x.example/?a=1&amp;b=2\" TargetMode=\"External\"/><Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"mailto:a@b.example\" "
            "TargetMode=\"External\"/>");
}

// Relative links lead to the file they name; fragment links to the heading's bookmark,
// written for the page's ids or the engine's.
TEST(Word, RelativeAndHeadingLinks) {
  md::WordBody word;
  // The first three links write the same heading without its opening mark, with it, and
  // percent-encoded, where %C3%A9 is é and %C3%AD is í. The last three are relative files that
  // test spaces and backslash escapes.
  const std::string xml = body("# ¿Qué es Título?\n\n## Intro\n\n[a](#qué-es-título) [b](#¿qué-es-título) [c](#qu%C3%A9-es-t%C3%ADtulo) "
                               "[d](docs/my%20file.md#x) [e](<other file.md>) [f](foo\\)\\:)",
                               &word);
  EXPECT_TRUE(contains(xml, "<w:bookmarkStart w:id=\"1\" w:name=\"¿qué-es-título\"/>"));
  EXPECT_TRUE(contains(xml, "<w:bookmarkStart w:id=\"2\" w:name=\"intro\"/>"));
  std::size_t anchors = 0;
  for (std::size_t at = xml.find("<w:hyperlink w:anchor=\"¿qué-es-título\">"); at != std::string::npos;
       at = xml.find("<w:hyperlink w:anchor=\"¿qué-es-título\">", at + 1))
    ++anchors;
  // All three spellings must end at the one bookmark the heading really has, since Word needs the
  // exact name.
  EXPECT_EQ(anchors, 3u);
  EXPECT_TRUE(contains(word.rels, "Target=\"docs/my%20file.md#x\" TargetMode=\"External\""));
  // A space in the address is encoded, while the %20 already present in the link before it is not
  // encoded a second time.
  EXPECT_TRUE(contains(word.rels, "Target=\"other%20file.md\" TargetMode=\"External\""));
  EXPECT_TRUE(contains(word.rels, "Target=\"foo):\" TargetMode=\"External\""));
  // Just the three file links take relationships; links to headings use none.
  EXPECT_EQ(word.relCount, 3);
}

TEST(Word, ListsAndQuotes) {
  md::WordBody word;
  // The first item holds a second paragraph, a nested ordered list and a quote; the second starts
  // with code; the third is a task. Together they need two numbering instances, one for each list.
  const std::string xml = body("- a\n\n  b\n\n  1. c\n  > d\n- ```\n  x\n  ```\n  e\n- [x] f\n", &word);
  const std::string number = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
  EXPECT_TRUE(contains(xml, "<w:p><w:pPr>" + number + "</w:pPr><w:r><w:t xml:space=\"preserve\">a</w:t>"));
  // A later paragraph of an item has no w:numPr, which would give it another bullet, and takes the
  // item's indent instead.
  EXPECT_TRUE(contains(xml, "<w:p><w:pPr><w:ind w:left=\"360\"/></w:pPr><w:r><w:t xml:space=\"preserve\">b</w:t>"));
  // The nested list gets its own numId and the next level, counted from 0.
  EXPECT_TRUE(contains(xml, "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr><w:r><w:t xml:space=\"preserve\">c"));
  // The indent adds up: 360 for the item and 360 for the quote make 720.
  EXPECT_TRUE(contains(xml, "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"10\" w:color=\"256C57\"/></w:pBdr><w:ind "
                            "w:left=\"720\"/></w:pPr><w:r><w:t xml:space=\"preserve\">d</w:t>"));
  // An item that starts with a code block keeps its number, on the code's first line; the
  // paragraph after it sits at the item's indent.
  EXPECT_TRUE(contains(xml, "</w:p><w:p><w:pPr><w:pStyle w:val=\"SourceCode\"/>" + number + "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/>"
                            "<w:spacing w:after=\"0\"/></w:pPr>"));
  EXPECT_TRUE(contains(xml, "x</w:t></w:r></w:p><w:p><w:pPr><w:ind w:left=\"360\"/></w:pPr><w:r><w:t xml:space=\"preserve\">e</w:t>"));
  // The ticked box is a text run of its own after the numbering, so a task item still has its list
  // marker.
  EXPECT_TRUE(contains(xml, "<w:pPr>" + number + "</w:pPr><w:r><w:t xml:space=\"preserve\">\u2611 </w:t></w:r><w:r><w:t xml:space=\"preserve\">f"));
  EXPECT_EQ(word.numCount, 2);
  // Text starts at 360 and the marker hangs 240 to its left, so the marker stands at 120.
  EXPECT_TRUE(contains(word.abstractNums, "<w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"multilevel\"/><w:lvl "
                                          "w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\u2022\"/>"
                                          "<w:lvlJc w:val=\"left\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"360\"/></w:tabs><w:ind "
                                          "w:left=\"360\" w:hanging=\"240\"/></w:pPr></w:lvl>"));
  // The last of nine levels: w:ilvl counts from 0 but the placeholder in w:lvlText counts from 1,
  // so level 8 uses %9.
  EXPECT_TRUE(contains(word.abstractNums, "<w:lvl w:ilvl=\"8\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText "
                                          "w:val=\"%9.\"/>"));
  // Without shareNumbering each list has a definition to itself, so instance and definition carry
  // the same number.
  EXPECT_EQ(word.nums, "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>");
  md::WordBody started;
  // The XML is not needed here; the call is made for the definitions it leaves in started.
  body("7. x", &started);
  EXPECT_TRUE(contains(started.abstractNums, "<w:start w:val=\"7\"/>"));
}

// Every item keeps its marker whatever block it starts with, every block inside an item keeps
// the item's indent, and an ordered list counts from its own start, 0 included.
TEST(Word, ListItemsKeepTheirMarkerAndTheirBlocksTheIndent) {
  const auto numbered = [](int level, int id) {
    return "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(id) + "\"/></w:numPr>";
  };
  // A paragraph with numbering and no text. It is expected where an item opens with a block that
  // cannot carry the number itself, such as another list or a quote, or where the item is empty.
  const auto marker = [&](int level, int id) { return "<w:p><w:pPr>" + numbered(level, id) + "</w:pPr></w:p>"; };
  const std::string text = "<w:r><w:t xml:space=\"preserve\">";
  const std::string bar = "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"10\" w:color=\"256C57\"/></w:pBdr>";
  // Each case lists pieces instead of the whole body, so that only numbering, indents and order
  // are fixed. Indents add 360 for each list item or quote around the block: in "> 1. > x" that is
  // three steps, 1080.
  const struct {
    const char* markdown;
    std::vector<std::string> inOrder;  // pieces of the body, each after the one before
  } cases[] = {
      {"- item\n\n      code\n- x\n",
       {"<w:pPr>" + numbered(0, 1) + "</w:pPr>" + text + "item", "<w:spacing w:after=\"0\"/><w:ind w:left=\"360\"/></w:pPr>",
        "code", numbered(0, 1) + "</w:pPr>" + text + "x"}},
      {"- - foo\n", {marker(0, 1), "<w:pPr>" + numbered(1, 2) + "</w:pPr>" + text + "foo"}},
      {"1. - 2. foo\n", {marker(0, 1), marker(1, 2), "<w:pPr>" + numbered(2, 3) + "</w:pPr>" + text + "foo"}},
      {"> 1. > x\n",
       {"<w:p><w:pPr>" + numbered(0, 1) + "<w:pBdr>", "</w:pPr></w:p>",
        "<w:pBdr><w:left w:val=\"single\" w:sz=\"18\" w:space=\"10\" w:color=\"256C57\"/></w:pBdr><w:ind w:left=\"1080\"/></w:pPr>" +
            text + "x"}},
      {"- # Título\n", {"<w:pStyle w:val=\"Heading1\"/>" + numbered(0, 1) + "</w:pPr>", text + "Título"}},
      {"- > cita\n", {marker(0, 1), "<w:ind w:left=\"720\"/></w:pPr>" + text + "cita"}},
      {"- a\n\n  | b |\n  |---|\n  | c |\n", {text + "a", "<w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblInd w:w=\"360\" w:type=\"dxa\"/>"}},
      {"-\n- x\n", {marker(0, 1), text + "x"}},
      // An item that starts with code numbers the code's first line; the lines after it sit
      // where the item's text is.
      {"- ```\n  a\n  b\n  ```\n-\n      c\n",
       {"<w:p><w:pPr><w:pStyle w:val=\"SourceCode\"/>" + numbered(0, 1) + "<w:shd ", "<w:spacing w:after=\"0\"/></w:pPr><w:r>",
        ">a<", "<w:pStyle w:val=\"SourceCode\"/><w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/><w:ind w:left=\"360\"/>",
        ">b<", "<w:pStyle w:val=\"SourceCode\"/>" + numbered(0, 1) + "<w:shd ", "<w:spacing w:after=\"0\"/></w:pPr><w:r>", ">c<"}},
      // Code in a quote keeps the quote's bar.
      {"> - ```\n>   q\n>   ```\n",
       {"<w:pStyle w:val=\"SourceCode\"/>" + numbered(0, 1) + bar +
            "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/><w:ind w:left=\"360\"/></w:pPr>",
        ">q<"}},
      {"> ```\n> a\n> ```\n>\n> > ```\n> > b\n> > ```\n",
       {"<w:pStyle w:val=\"SourceCode\"/>" + bar + "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/><w:ind w:left=\"360\"/>", ">a<",
        "<w:pStyle w:val=\"SourceCode\"/>" + bar + "<w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/><w:ind w:left=\"720\"/>", ">b<"}},
  };
  // Each search starts after the end of the piece found before, which is what proves the order and
  // lets the same piece be asked for twice. A missing piece ends the test, since the later
  // positions depend on it.
  for (const auto& c : cases) {
    const std::string xml = body(c.markdown);
    std::size_t at = 0;
    for (const std::string& piece : c.inOrder) {
      const std::size_t found = xml.find(piece, at);
      ASSERT_NE(found, std::string::npos) << c.markdown << "\nlooking for " << piece << "\nin " << xml;
      at = found + piece.size();
    }
  }
  // Here the start stands in the definition itself, because these lists do not share numbering;
  // with sharing it moves to an override in the instance.
  for (const auto& [markdown, start] : {std::pair{"0. a\n", "0"}, std::pair{"1. a\n", "1"}, std::pair{"7. a\n", "7"}}) {
    md::WordBody word;
    body(markdown, &word);
    EXPECT_TRUE(contains(word.abstractNums, std::string("<w:start w:val=\"") + start + "\"/>")) << markdown;
  }
}

// With shared numbering the part holds one definition per kind of list, whatever the number of
// lists, and one instance per list: each ordered list restarts at its start on its level, and
// lists that follow each other (another marker, a comment between them) stay separate lists.
TEST(Word, SharedNumberingHasOneDefinitionPerKind) {
  md::WordBody word;
  // Set before body() runs, because the numbering is built up while the text is written.
  word.shareNumbering = true;
  std::string markdown;
  // Each round makes three lists: bullets, an ordered list from 0, and one nested in it from 3. So
  // 200 rounds give 600 lists, 400 of them ordered and in need of a start.
  for (int i = 0; i < 200; ++i) markdown += "- a\n\n0. b\n\n   3. c\n\n<!-- -->\n\n";
  const std::string xml = body(markdown, &word);
  EXPECT_EQ(occurrences(word.abstractNums, "<w:abstractNum "), 2u);
  // A list costs a short instance, not nine levels of its own (some 2.7 KB).
  EXPECT_LT(word.abstractNums.size() + word.nums.size(), 600u * 128);
  // The first three instances are the first round and the fourth is the next round's bullets. Both
  // ordered lists use definition 2 and differ in their override: level 0 starts at 0, level 1 at
  // 3. Bullets need no override.
  EXPECT_TRUE(word.nums.starts_with("<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
                                    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/><w:lvlOverride w:ilvl=\"0\">"
                                    "<w:startOverride w:val=\"0\"/></w:lvlOverride></w:num>"
                                    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/><w:lvlOverride w:ilvl=\"1\">"
                                    "<w:startOverride w:val=\"3\"/></w:lvlOverride></w:num>"
                                    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"1\"/></w:num>"))
      << word.nums.substr(0, 600);
  EXPECT_EQ(occurrences(word.nums, "<w:startOverride "), 400u);
  // The space after w:num keeps other tags with the same beginning, such as w:numId, out of the
  // count.
  EXPECT_EQ(occurrences(word.nums, "<w:num "), 600u);

  // Three ways for Markdown to start a new list: another bullet character, a comment in between,
  // and another delimiter after the number. Sharing a definition must not join such neighbours, so
  // both ids have to be used in the text.
  for (const char* pair : {"- a\n- b\n+ c\n", "- a\n\n<!-- -->\n\n- c\n", "1. a\n2) c\n"}) {
    md::WordBody two;
    two.shareNumbering = true;
    const std::string lists = body(pair, &two);
    EXPECT_EQ(occurrences(two.nums, "<w:num "), 2u) << pair;
    EXPECT_TRUE(contains(lists, "<w:numId w:val=\"1\"/>") && contains(lists, "<w:numId w:val=\"2\"/>")) << pair << lists;
  }
}

// Shared links: one relationship per address and part, each link pointing at its own address's.
TEST(Word, LinksToOneAddressShareOneRelationship) {
  // The text has six links to four addresses: a.example three times, b.example, the mail address,
  // and b.example with a final slash, which counts as another address. The note adds two links to
  // one address.
  const std::string markdown = "[a](https://a.example) [b](https://b.example) [a again](https://a.example) "
                               "https://a.example <mailto:x@b.example> [c](https://b.example/)[^1]\n\n"
                               "[^1]: [n](https://a.example) [m](https://a.example)\n";
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share);
    md::WordBody word;
    word.shareLinks = share;
    const std::string xml = body(markdown, &word);
    EXPECT_EQ(occurrences(word.rels, "TargetMode=\"External\""), share ? 4u : 6u);
    // Notes gather their relationships apart from the text's, so an address used in both needs one
    // in each.
    EXPECT_EQ(occurrences(word.footnoteRels, "Target=\"https://a.example\" TargetMode=\"External\""), share ? 1u : 2u);
    // Every link names a relationship whose target is the link's own address.
    const std::vector<std::string> targets = {"https://a.example", "https://b.example", "https://a.example",
                                              "https://a.example", "mailto:x@b.example", "https://b.example/"};
    std::size_t at = 0;
    for (const std::string& target : targets) {
      at = xml.find("<w:hyperlink r:id=\"", at);
      ASSERT_NE(at, std::string::npos) << target;
      // Skips the 19 characters of the opening tag up to the id, which then runs to the next
      // quote. The following search goes on from here, so links are visited in text order.
      at += 19;
      const std::string id = xml.substr(at, xml.find('"', at) - at);
      EXPECT_TRUE(contains(word.rels, "Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                      "relationships/hyperlink\" Target=\"" + target + "\""))
          << id << " " << target;
    }
  }
}

TEST(Word, CodeBlocksAndTables) {
  const std::string run = "<w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:sz w:val=\"19\"/></w:rPr><w:t xml:space=\"preserve\">";
  const std::string para =
      "<w:p><w:pPr><w:pStyle w:val=\"SourceCode\"/><w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/><w:spacing w:after=\"0\"/></w:pPr>";
  // Every code line is a paragraph of its own. The blank line keeps one with an empty run, and the
  // line end before the closing fence adds none.
  EXPECT_EQ(body("```\na\n\nb\n```"), para + run + "a</w:t></w:r></w:p>" + para + run + "</w:t></w:r></w:p>" + para + run + "b</w:t></w:r></w:p>");
  // Checks the header row, a body row and a centred column in one table. The width 5000 is in
  // fiftieths of a percent, the full width, and the three columns share the grid equally.
  const std::string table = body("| a | b | c |\n|---|:-:|---|\n| 1 | 2 | 3 |");
  EXPECT_TRUE(table.starts_with("<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" "
                                "w:color=\"DBE2DA\"/><w:left w:val=\"single\" w:sz=\"4\" w:color=\"DBE2DA\"/><w:bottom w:val=\"single\" "
                                "w:sz=\"4\" w:color=\"DBE2DA\"/><w:right w:val=\"single\" w:sz=\"4\" w:color=\"DBE2DA\"/><w:insideH "
                                "w:val=\"single\" w:sz=\"4\" w:color=\"DBE2DA\"/><w:insideV w:val=\"single\" w:sz=\"4\" "
                                "w:color=\"DBE2DA\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol "
                                "w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>"
                                "<w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:fill=\"F1F4EF\"/></w:tcPr><w:p>"
                                "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">a</w:t></w:r></w:p></w:tc>"));
  EXPECT_TRUE(contains(table, "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t xml:space=\"preserve\">1"));
  // Only the column marked :-: has w:jc; the cell of the first column above goes straight from w:p
  // to its run.
  EXPECT_TRUE(contains(table, "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">2"));
  EXPECT_TRUE(table.ends_with("</w:tr></w:tbl>"));
}

TEST(Word, Formulas) {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/math";
  EXPECT_TRUE(contains(body("a $x$"), "<m:oMath xmlns:m=\"" + ns + "\"><m:r><m:t xml:space=\"preserve\">x</m:t></m:r></m:oMath>"));
  // A display formula is the paragraph's whole content, centred and wrapped in m:oMathPara; the
  // inline one above is a bare m:oMath among the runs.
  EXPECT_EQ(body("$$x$$"), "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><m:oMathPara xmlns:m=\"" + ns +
                               "\"><m:oMath><m:r><m:t xml:space=\"preserve\">x</m:t></m:r></m:oMath></m:oMathPara></w:p>");
  // The brace is never closed, so the formula cannot be converted. Its source stays as text,
  // dollars included, and keeps the bold around it.
  EXPECT_TRUE(contains(body("**$\\frac{a$**"), "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">$\\frac{a$</w:t></w:r>"));
  // The same operator takes its limits beside it inline and under it on its own line; a
  // display formula's tag goes to the right margin.
  EXPECT_TRUE(contains(body("a $\\coprod_i X$"), "<m:limLoc m:val=\"subSup\"/>"));
  EXPECT_TRUE(contains(body("$$\\coprod_i X$$"), "<m:limLoc m:val=\"undOvr\"/>"));
  // The # run tells Word where the formula ends and its number begins.
  EXPECT_TRUE(contains(body("$$x \\tag{1}$$"), "<m:eqArr><m:e><m:r><m:t xml:space=\"preserve\">x</m:t></m:r><m:r><m:t>#</m:t></m:r>"));
}

TEST(Word, PicturesAndPackage) {
  Scratch scratch;
  writeFile(scratch.path / "p.png", solidPng(20, 20, {1, 2, 3, 255}));
  writeFile(scratch.path / "wide.png", solidPng(1200, 400, {1, 2, 3, 255}));
  // The path names the document, which is not written to disk here; pictures are looked up beside
  // it.
  md::ImageCache cache(scratch.path / "doc.md");
  const md::Document document = md::parse("![a](p.png) ![b](p.png \"T<\") ![c](wide.png) *![d](missing.png)*");
  const std::vector<Stored> files = readZip(md::writeDocx(document, &cache));

  // The order of the parts is fixed as well, which lets the checks below use indexes: 2 is the
  // text, 5 its relationships, and 6 to 8 the pictures. The missing picture leaves no part.
  const char* names[] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml", "word/numbering.xml",
                         "word/_rels/document.xml.rels", "word/media/image1.png", "word/media/image2.png", "word/media/image3.png"};
  ASSERT_EQ(files.size(), std::size(names));
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].name, names[i]);
  EXPECT_EQ(files[6].data, cache.get("p.png").png);
  EXPECT_EQ(files[7].data, cache.get("p.png").png);  // a second use is stored again
  EXPECT_TRUE(contains(files[0].data, "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"));

  const std::string& xml = files[2].data;
  // Sizes are in EMU, 9525 to a pixel at 96 dpi, so 20 pixels give 190500. The picture is rId3
  // because styles and numbering hold the first two ids.
  EXPECT_TRUE(contains(xml, "<w:r><w:drawing><wp:inline><wp:extent cx=\"190500\" cy=\"190500\"/><wp:docPr id=\"1\" name=\"Imagen 1\" "
                            "descr=\"a\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                            "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
                            "<a:blip r:embed=\"rId3\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off "
                            "x=\"0\" y=\"0\"/><a:ext cx=\"190500\" cy=\"190500\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
                            "</a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"));
  EXPECT_TRUE(contains(xml, "<wp:docPr id=\"2\" name=\"Imagen 2\" descr=\"b\" title=\"T&lt;\"/>"));  // the title kept
  // The 1200 x 400 picture is scaled to 600 x 200 pixels: 600 * 9525 is 5715000 and 200 * 9525 is
  // 1905000, so the proportions hold.
  EXPECT_TRUE(contains(xml, "<wp:extent cx=\"5715000\" cy=\"1905000\"/><wp:docPr id=\"3\""));
  // A picture that cannot be loaded becomes text with its description, in the style of the span
  // around it.
  EXPECT_TRUE(contains(xml, "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">[Imagen: d]</w:t></w:r>"));
  EXPECT_TRUE(contains(files[5].data, "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                      "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
                                      "schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/>"
                                      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                      "relationships/image\" Target=\"media/image1.png\"/>"));
}

TEST(Word, CompressedPackageWithSharedPicturesHoldsTheSameParts) {
  Scratch scratch;
  writeFile(scratch.path / "p.png", solidPng(20, 20, {1, 2, 3, 255}));
  writeFile(scratch.path / "q.png", solidPng(30, 10, {9, 8, 7, 255}));
  md::ImageCache cache(scratch.path / "doc.md");
  // The 3000 letters give the text part plenty to compress, which the size comparison below relies
  // on. The first and third pictures are the same file.
  const md::Document document = md::parse("# T\n\n![a](p.png) ![b](q.png) ![c](p.png)\n\n$$\\frac{1}{2}$$\n\n" + std::string(3000, 'x'));
  const std::string plainBytes = md::writeDocx(document, &cache);
  const std::string packedBytes = md::writeDocx(document, &cache, {.compress = true, .shareMedia = true});
  const std::vector<Stored> plain = readZip(plainBytes);
  const std::vector<Stored> packed = readZip(packedBytes);

  // Parts are deflated where that makes them smaller (the XML always here).
  std::map<std::string, const Stored*> byName;
  // The map points into packed, which must therefore stay unchanged while byName is in use.
  for (const Stored& f : packed) byName[f.name] = &f;
  EXPECT_EQ(byName.at("word/document.xml")->method, 8u);
  EXPECT_LT(packedBytes.size() * 3, plainBytes.size());
  // p.png used twice is stored once: two media files, three drawings with their own numbers.
  EXPECT_TRUE(byName.contains("word/media/image2.png"));
  EXPECT_FALSE(byName.contains("word/media/image3.png"));
  // The plain package stores p.png twice, so it has exactly one part more.
  EXPECT_EQ(plain.size(), packed.size() + 1);
  const std::string& xml = byName.at("word/document.xml")->data;
  for (const char* drawing : {"<wp:docPr id=\"1\" name=\"Imagen 1\" descr=\"a\"/>", "<wp:docPr id=\"2\" name=\"Imagen 2\" descr=\"b\"/>",
                              "<wp:docPr id=\"3\" name=\"Imagen 3\" descr=\"c\"/>"})
    EXPECT_TRUE(contains(xml, drawing)) << drawing;
  const std::regex embed("r:embed=\"(rId\\d+)\"");
  std::vector<std::string> ids;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), embed); it != std::sregex_iterator(); ++it) ids.push_back((*it)[1]);
  // The third drawing refers to the first one's relationship again, and q.png in the middle has
  // its own.
  EXPECT_EQ(ids, (std::vector<std::string>{"rId3", "rId4", "rId3"}));
  EXPECT_EQ(std::count(byName.at("word/_rels/document.xml.rels")->data.begin(), byName.at("word/_rels/document.xml.rels")->data.end(), '<'),
            2 + 4);  // the wrapper and four relationships: styles, numbering, two pictures
  // Apart from the shared picture, the parts are the stored package's parts.
  for (const Stored& f : plain) {
    // These parts differ by design: sharing changes the ids in the text, drops a relationship and
    // leaves out the third picture.
    if (f.name != "word/document.xml" && f.name != "word/_rels/document.xml.rels" && f.name != "word/media/image3.png") {
      EXPECT_EQ(byName.at(f.name)->data, f.data) << f.name;
    }
  }
  // The math namespace is declared on the root, for readers that look only there.
  EXPECT_TRUE(contains(xml.substr(0, xml.find("<w:body>")), "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""));
  // unzip agrees.
  writeFile(scratch.path / "c.docx", md::writeDocx(document, &cache, {.compress = true, .shareMedia = true}));
  std::string output;
  // A second opinion from another program, since readZip checks the CRCs with the writer's own
  // function. Error messages are sent to the output so that a failure shows them.
  EXPECT_EQ(runCommand("unzip -tq '" + (scratch.path / "c.docx").string() + "' 2>&1", &output), 0) << output;
}

TEST(Word, EmptyPackage) {
  // With no pictures the cache may be null. Six parts remain, and numbering.xml is among them even
  // though there is no list.
  const std::vector<Stored> files = readZip(md::writeDocx(md::parse(""), nullptr));
  ASSERT_EQ(files.size(), 6u);
  // Neither the png type nor a notes part is declared, as the package has no such parts.
  EXPECT_EQ(files[0].data,
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
            "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
            "PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
            "<Override PartName=\"/word/numbering.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></Types>");
  EXPECT_TRUE(files[2].data.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><w:document "));
  // Even an empty text needs its section settings: an A4 page, 11906 x 16838 twips, with margins
  // of 1134, about 2 cm.
  EXPECT_TRUE(files[2].data.ends_with(
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
      "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body><w:sectPr><w:pgSz w:w=\"11906\" "
      "w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\"/></w:sectPr></w:body></w:document>"));
  EXPECT_EQ(files[4].data, "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"></w:numbering>");
  // Outline levels count from 0, so Heading3 has level 2, and w:sz counts half points, so 27 is
  // 13.5 points.
  EXPECT_TRUE(contains(files[3].data, "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/><w:basedOn "
                                      "w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>"
                                      "<w:spacing w:before=\"300\" w:after=\"140\"/><w:outlineLvl w:val=\"2\"/></w:pPr><w:rPr><w:b/>"
                                      "<w:color w:val=\"256C57\"/><w:sz w:val=\"27\"/></w:rPr></w:style>"));
  EXPECT_TRUE(files[3].data.ends_with("<w:sz w:val=\"24\"/></w:rPr></w:style></w:styles>"));
}

// Every reference gets a note of its own in the notes' part, with the note's links there.
TEST(Word, FootnotesArePartOfTheirOwn) {
  // One note used twice. Word gets a separate copy for each reference, numbered 1 and 2.
  const md::Document document = md::parse("A[^a] and B[^a].\n\n[^a]: Note with [w](https://w.example).\n");
  const std::vector<Stored> files = readZip(md::writeDocx(document, nullptr));
  std::map<std::string, std::string> parts;
  for (const Stored& f : files) parts[f.name] = f.data;
  ASSERT_EQ(parts.count("word/footnotes.xml"), 1u);
  // References into a std::map stay valid when later lookups with [] insert keys. Such a lookup
  // gives an empty string for an absent part, so a positive check on it fails normally.
  const std::string& main = parts["word/document.xml"];
  const std::string& notes = parts["word/footnotes.xml"];
  EXPECT_TRUE(contains(main, "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>"));
  EXPECT_TRUE(contains(main, "<w:footnoteReference w:id=\"2\"/>"));
  EXPECT_FALSE(contains(main, "Note with"));
  // The separator has the id -1, which leaves the numbers from 1 on to the real notes.
  EXPECT_TRUE(contains(notes, "<w:footnote w:type=\"separator\" w:id=\"-1\">"));
  // Each copy opens with its own mark and a space, followed by the note's text in the same
  // paragraph.
  for (const char* id : {"1", "2"}) {
    EXPECT_TRUE(contains(notes, std::string("<w:footnote w:id=\"") + id + "\"><w:p><w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>"
                                "<w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t xml:space=\"preserve\">Note with"));
  }
  EXPECT_TRUE(contains(parts["word/_rels/footnotes.xml.rels"], "Target=\"https://w.example\" TargetMode=\"External\""));
  // The address must be missing here, because the link stands in the notes and a relationship
  // belongs to one part alone.
  EXPECT_FALSE(contains(parts["word/_rels/document.xml.rels"], "w.example"));
  EXPECT_TRUE(contains(parts["word/_rels/document.xml.rels"], "relationships/footnotes\" Target=\"footnotes.xml\""));
  EXPECT_TRUE(contains(parts["[Content_Types].xml"], "PartName=\"/word/footnotes.xml\""));
}

// With shared media, a picture in the text and in a note is one file, and each part names it
// through a relationship of its own (a part cannot use another part's relationship ids).
TEST(Word, APictureSharedWithANoteHasARelationshipInEachPart) {
  Scratch scratch;
  writeFile(scratch.path / "p.png", solidPng(20, 20, {1, 2, 3, 255}));
  md::ImageCache cache(scratch.path / "doc.md");
  const md::Document document = md::parse("![a](p.png) A[^a] ![b](p.png)\n\n[^a]: Note ![c](p.png).\n");
  std::map<std::string, std::string> parts;
  // Stored holds its own copies, so the parts do not depend on the archive string made inside this
  // expression.
  for (const Stored& f : readZip(md::writeDocx(document, &cache, {.shareMedia = true}))) parts[f.name] = f.data;
  EXPECT_EQ(parts.count("word/media/image1.png"), 1u);
  EXPECT_EQ(parts.count("word/media/image2.png"), 0u);
  // Collects the picture ids of one part in text order. The 9 added to each hit is the length of
  // r:embed=" and the id ends at the next quote.
  const auto embedded = [](const std::string& xml) {
    std::vector<std::string> ids;
    for (std::size_t at = xml.find("r:embed=\""); at != std::string::npos; at = xml.find("r:embed=\"", at + 1)) {
      const std::size_t from = at + 9;
      ids.push_back(xml.substr(from, xml.find('"', from) - from));
    }
    return ids;
  };
  const std::vector<std::string> inText = embedded(parts["word/document.xml"]);
  const std::vector<std::string> inNotes = embedded(parts["word/footnotes.xml"]);
  // The text draws the picture twice and the note once. The counts are asserted first because
  // inNotes[0] is used below and the loop over inText would pass on an empty list.
  ASSERT_EQ(inText.size(), 2u);
  ASSERT_EQ(inNotes.size(), 1u);
  // Both drawings must lead to the one stored file, whether they use the same id or not.
  for (const std::string& id : inText) {
    EXPECT_TRUE(contains(parts["word/_rels/document.xml.rels"], "Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/"
                                                                "officeDocument/2006/relationships/image\" Target=\"media/image1.png\""));
  }
  EXPECT_TRUE(contains(parts["word/_rels/footnotes.xml.rels"], "Id=\"" + inNotes[0] + "\" Type=\"http://schemas.openxmlformats.org/"
                                                               "officeDocument/2006/relationships/image\" Target=\"media/image1.png\""));
}

}  // namespace
