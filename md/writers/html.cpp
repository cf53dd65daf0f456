/*
 * Writes a document as one HTML page that carries its own styles, its pictures as data URIs and
 * its formulas as MathML. writeHtml puts the head and the closing tags around the body, which
 * HtmlWriter makes in a single walk: enter writes a node's start and says whether to go into its
 * children, leave writes its end. Nodes such as pictures, formulas and code blocks are written
 * whole on entering. Both steps share the path of open nodes, which tells a paragraph what it
 * stands in, and they must agree on which nodes have an end tag.
 */
#include "md/writers/html.h"

#include <algorithm>
#include <optional>
#include <initializer_list>
#include <vector>

#include "base/url.h"
#include "base/base64.h"
#include "md/anchors.h"
#include "md/document.h"
#include "md/html_allowlist.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "base/xml_text.h"
#include "md/math/serialize.h"

namespace md {
namespace {

// The policy forbids loading anything except what is named after it: data URIs for the pictures,
// and inline styles for the style element and the table cells' style attributes. A feature that
// needs another source must widen it here. The title element is left open for writeHtml to fill
// and close.
constexpr std::string_view kHead =
    "<!doctype html>\n"
    "<html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\"><title>";

// In print the page margin comes from the @page rule, so the body drops its own. Showing thead as
// a header group lets browsers repeat it on each page a table runs over.
constexpr std::string_view kStyle =
    "body{max-width:860px;margin:48px auto;padding:0 28px;color:#2b3731;font:16px/1.75 'Segoe "
    "UI',system-ui,sans-serif;overflow-wrap:anywhere}"
    "h1,h2,h3,h4,h5,h6{color:#256c57;line-height:1.3;break-after:avoid;margin:1.5em 0 .6em}"
    "a{color:#256c57}"
    "blockquote{margin:20px 0;padding:8px 20px;border-left:3px solid #256c57;background:#f1f4ef}"
    "pre{padding:18px;background:#f1f4ef;white-space:pre-wrap}"
    "code{font:.9em/1.6 Consolas,monospace;background:#f1f4ef}"
    "table{border-collapse:collapse;width:100%;margin:22px 0}"
    "th,td{border:1px solid #dbe2da;padding:10px 14px}"
    "th{background:#f1f4ef}"
    "img{max-width:100%;height:auto}"
    "hr{border:0;border-top:1px solid #dae2d8}"
    "@page{margin:20mm}"
    "@media print{body{max-width:none;margin:0;padding:0;font-size:11pt}tr,img,pre{break-inside:avoid}"
    "thead{display:table-header-group}}";

// Elements without content or end tag.
bool voidElement(std::string_view name) {
  // Asked both when an element opens and when it closes, so that the two agree. The comparison is
  // exact, so names must come in lower case.
  static constexpr std::string_view kVoid[] = {"area", "br", "col", "embed", "hr", "img", "input", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// A raw HTML element's kept attributes, leaving out the ones this writer sets itself.
void appendAttributes(std::string& out, std::string_view attributes, std::initializer_list<std::string_view> except = {}) {
  // Expects each attribute as a space, the name, an equals sign and a value in double quotes that
  // holds no double quote itself. In ' id="a" width="5"' the first equals sign is at 3 and the
  // search from 5 finds the closing quote at 6, so the next attribute starts at 7. Starting at
  // equals + 2 also handles an empty value. A tail that does not fit the form is dropped.
  for (std::size_t at = 0; at < attributes.size();) {
    const std::size_t equals = attributes.find('=', at);
    const std::size_t close = equals == std::string_view::npos ? std::string_view::npos : attributes.find('"', equals + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = attributes.substr(at + 1, equals - at - 1);
    if (std::find(except.begin(), except.end(), name) == except.end()) out += attributes.substr(at, close + 1 - at);
    at = close + 1;
  }
}

// Values other than 2 and 3 give left, 0 included.
std::string_view cellAlign(std::uint32_t align) {
  if (align == 2) return "center";
  if (align == 3) return "right";
  return "left";
}

}  // namespace

std::string htmlUrl(std::string_view href) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The percent sign is kept so that an address already coded is not coded twice. The ampersand
  // and the apostrophe are kept too, so the result still has to be escaped before it goes into an
  // attribute.
  static constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  out.reserve(href.size());
  for (const char c : href) {
    // Works byte by byte on unsigned values, so a UTF-8 character becomes one code per byte: "é"
    // gives %C3%A9. A signed char could be negative and index outside kHex.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

bool safeHref(std::string_view href) {
  // Spaces and control characters are left out of the test because browsers drop tabs and line
  // breaks inside an address: "java", a newline and "script:" would otherwise not look like a
  // scheme. Only the copy is squeezed, not the address itself.
  std::string squeezed;
  squeezed.reserve(href.size());
  for (const char c : href) {
    if (static_cast<unsigned char>(c) >= 0x21) squeezed.push_back(c);
  }
  if (base::hasScheme(squeezed)) return base::webScheme(squeezed);
  // Without a scheme the target is a relative address or a fragment, unless what stands
  // before a colon is coded ("java%0Ascript:") and could read as a scheme once decoded.
  const std::size_t colon = squeezed.find(':');
  // In "java%0Ascript:x" the percent sign at 4 comes before the colon at 13 and no slash comes
  // first, so it is refused. In "docs/a%20b:c" the slash at 4 comes before the percent sign at 6,
  // so the colon can only belong to a path and the address is accepted. A missing character counts
  // as npos, later than any position.
  return colon == std::string::npos || squeezed.find_first_of("%&", 0) > colon ||
         squeezed.find_first_of("/?#") < squeezed.find_first_of("%&");
}

namespace {

// Writes the elements of one page. The tree is walked with md::walk: an element opens when
// its node is entered and closes when it is left, so the deepest nesting costs heap only.
class HtmlWriter {
public:
  HtmlWriter(ImageCache* imageCache, const Formulas* parsedFormulas, std::string& output)
      : images(imageCache), formulas(parsedFormulas), out(output) {}

  void write(const Node& top) {
    // Set before the walk, because the first fragment link builds the anchors from the whole tree,
    // headings further on included.
    root = &top;
    walk(top, [this](const Node& n, std::size_t depth) { return enter(n, depth); },
         [this](const Node& n, std::size_t depth) { leave(n, depth); });
  }

private:
  ImageCache* images;
  const Formulas* formulas;  // may be null: each formula is then parsed where it is written
  std::string& out;
  // One object serves the whole page and is asked in document order, by the headings that bring no
  // id of their own.
  HeadingIds ids;
  std::optional<HeadingAnchors> anchors;  // made by the first fragment link
  const Node* root = nullptr;
  std::vector<const Node*> path;  // the nodes from the top down to the one being entered

  // A tight list shows its paragraphs without the paragraph element, and so does the loose
  // text of an HTML element.
  bool bareParagraph(const Node& n, std::size_t depth) const {
    // The grandparent is the list, since the paragraph's parent is the item; the depth test keeps
    // both indexes inside the path. Entering and leaving must get the same answer, or a start or
    // end tag would stand alone.
    return n.isBlock(block::P) && (n.bare || (depth >= 2 && path[depth - 1]->isBlock(block::Li) && path[depth - 2]->tight));
  }

  // An element of raw HTML, with its sanitised attributes; pictures as the Markdown ones.
  bool element(const Node& n) {
    const std::string_view name = htmlTag(n);
    if (name == "img") {
      // A missing attribute counts as empty. All the attributes go along as well, and image leaves
      // out the three it writes itself.
      image(htmlAttribute(n, "src").value_or(""), htmlAttribute(n, "alt").value_or(""), htmlAttribute(n, "title").value_or(""),
            n.attributes());
      return false;
    }
    out.append("<").append(name);
    out += n.attributes();
    out += '>';
    return !voidElement(name);
  }

  bool enter(const Node& n, std::size_t depth) {
    // Leaving a node does not shorten the path; the next entry cuts it back to its own depth.
    // While a node is being left, path[depth - 1] is therefore still its parent, which the
    // footnote code relies on.
    path.resize(depth);
    path.push_back(&n);
    if (n.kind == Kind::Text) {
      if (n.type == text::SoftBr) {
        out += '\n';
      } else if (n.type == text::Br) {
        out += "<br>\n";
      } else {
        // Every other type of text is escaped, so markup characters in it show as characters.
        base::appendXmlText(out, n.text());
      }
      return false;
    }
    if (n.kind == Kind::Span) {
      switch (n.type) {
        case span::Em: out += "<em>"; break;
        case span::Strong: out += "<strong>"; break;
        case span::Code: out += "<code>"; break;
        case span::Del: out += "<del>"; break;
        case span::A:
          out += "<a href=\"";
          // The order matters: target picks the address, htmlUrl codes its bytes, and the escaping
          // comes last, for the ampersands that htmlUrl keeps.
          base::appendXmlText(out, htmlUrl(target(n.href())));
          out += '"';
          if (!n.title().empty()) {
            out += " title=\"";
            base::appendXmlText(out, n.title());
            out += '"';
          }
          out += '>';
          break;
        // The children of a picture are its alternative text. They are flattened here, and
        // returning false keeps them from being written again as content.
        case span::Img: image(n.href(), plain(n), n.title(), {}); return false;
        case span::LatexMath:
        case span::LatexMathDisplay: formula(n); return false;
        case span::FootnoteRef: {
          // In a reference, bytes holds how many references to the same note came before it. The
          // third one to note 1 has the mark "1:2": it links to fn1 and has the id fnref1:2, where
          // the note's back link leads.
          const std::string mark = noteMark(n.number, n.bytes);
          out.append("<sup class=\"footnote-ref\"><a href=\"#fn").append(std::to_string(n.number));
          out.append("\" id=\"fnref").append(mark).append("\">[").append(mark).append("]</a></sup>");
          return false;
        }
        case span::Html: return element(n);
        default: break;
      }
      return true;
    }
    switch (n.type) {
      case block::Footnotes: out += "<hr class=\"footnotes-sep\">\n<section class=\"footnotes\">\n<ol class=\"footnotes-list\">\n"; break;
      case block::Footnote:
        out.append("<li id=\"fn").append(std::to_string(n.number)).append("\" class=\"footnote-item\">");
        break;
      case block::Quote: out += "<blockquote"; appendAttributes(out, n.attributes()); out += '>'; break;
      case block::Ul: out += "<ul"; appendAttributes(out, n.attributes()); out += ">\n"; break;
      case block::Ol:
        out += n.start() != 1 ? "<ol start=\"" + std::to_string(n.start()) + "\"" : std::string("<ol");
        // The start attribute is written above from the node, so a kept one would appear twice.
        appendAttributes(out, n.attributes(), {"start"});
        out += ">\n";
        break;
      case block::Li:
        out += "<li";
        appendAttributes(out, n.attributes());
        // The checkbox is disabled: it shows the state of the task and cannot be changed on the
        // page.
        out += !n.task      ? std::string_view(">")
               : n.checked ? std::string_view("><input type=\"checkbox\" disabled=\"\" checked=\"\"> ")
                           : std::string_view("><input type=\"checkbox\" disabled=\"\"> ");
        break;
      case block::Html: return element(n);
      case block::Hr: out += "<hr>\n"; return false;
      case block::H: {
        // A heading written as HTML keeps the id its author gave it.
        const std::optional<std::string> own = htmlAttribute(n, "id");
        const std::string id = own ? *own : ids.next(plain(n));
        out.append("<h").append(std::to_string(n.level)).append(" id=\"").append(base::xmlText(id)).append("\"");
        appendAttributes(out, n.attributes(), {"id"});
        out += '>';
        break;
      }
      case block::Code:
        out += "<pre><code";
        // For a code block, href holds the language rather than an address.
        if (!n.href().empty()) out += " class=\"language-" + base::xmlText(n.href()) + "\"";
        out += '>';
        base::appendXmlText(out, plain(n));
        out += "</code></pre>\n";
        return false;
      case block::P:
        if (!bareParagraph(n, depth)) {
          out += "<p";
          appendAttributes(out, n.attributes());
          out += '>';
        }
        break;
      case block::Table: out += "<table"; appendAttributes(out, n.attributes()); out += '>'; break;
      case block::Thead: out += "<thead>"; break;
      case block::Tbody: out += "<tbody>"; break;
      case block::Tr: out += "<tr"; appendAttributes(out, n.attributes()); out += '>'; break;
      case block::Th:
      case block::Td:
        out += n.type == block::Th ? "<th style=\"text-align:" : "<td style=\"text-align:";
        // The alignment is always written, so a header cell without one is set left instead of
        // being centred by the browser. The cell's own style and align are left out because this
        // attribute takes their place.
        out += cellAlign(n.align);
        out += '"';
        appendAttributes(out, n.attributes(), {"style", "align"});
        out += '>';
        break;
      default: break;
    }
    // A type without a case writes no tag of its own, but its children are still visited.
    return true;
  }

  void leave(const Node& n, std::size_t depth) {
    if (n.kind == Kind::Span) {
      switch (n.type) {
        case span::Html:
          // The void test is repeated from element, so these elements get no end tag even if the
          // walk calls leave after enter returned false.
          if (!voidElement(htmlTag(n))) out.append("</").append(htmlTag(n)).append(">");
          break;
        case span::Em: out += "</em>"; break;
        case span::Strong: out += "</strong>"; break;
        case span::Code: out += "</code>"; break;
        case span::Del: out += "</del>"; break;
        case span::A: out += "</a>"; break;
        default: break;
      }
      return;
    }
    if (n.kind != Kind::Block) return;
    switch (n.type) {
      case block::Footnotes: out += "</ol>\n</section>\n"; break;
      case block::Footnote:
        // An empty note, or one that ends with a list or a code block, has no closing paragraph
        // for the back links, so they go straight into its list item. In the other case the
        // paragraph has already written them.
        if (!lastParagraphOfNote(n, depth + 1)) backReferences(n);
        out += "</li>\n";
        break;
      case block::Quote: out += "</blockquote>\n"; break;
      case block::Html:
        if (!voidElement(htmlTag(n))) out.append("</").append(htmlTag(n)).append(">\n");
        break;
      case block::Ul: out += "</ul>\n"; break;
      case block::Ol: out += "</ol>\n"; break;
      case block::Li: out += "</li>\n"; break;
      case block::H: out.append("</h").append(std::to_string(n.level)).append(">\n"); break;
      case block::P:
        // A note's back references close its last paragraph.
        if (lastParagraphOfNote(n, depth)) backReferences(*path[depth - 1]);
        if (!bareParagraph(n, depth)) out += "</p>\n";
        break;
      case block::Table: out += "</table>\n"; break;
      case block::Thead: out += "</thead>\n"; break;
      case block::Tbody: out += "</tbody>\n"; break;
      case block::Tr: out += "</tr>\n"; break;
      case block::Th: out += "</th>"; break;
      case block::Td: out += "</td>"; break;
      default: break;
    }
  }

  // A link's target as written: "#" for an unsafe one; a fragment written for the page's
  // heading ids leads to the heading's id here.
  // A link keeps an address the raw HTML allowlist keeps too (xmpp:, tel:…), as the reader
  // page's sanitiser does for every link.
  std::string target(std::string_view href) {
    // The allowlist is asked only about addresses with a scheme, so one without a scheme that
    // safeHref refuses always becomes "#".
    if (!safeHref(href) && !(base::hasScheme(href) && htmlUrlKept(href))) return "#";
    if (href.size() < 2 || href[0] != '#') return std::string(href);
    // Built once and only when needed, so a document without fragment links does not pay for it.
    if (!anchors) anchors.emplace(*root);
    const std::string_view id = anchors->resolve(href.substr(1));
    // An empty id means that no heading matched; the fragment then stays as it was written.
    return id.empty() ? std::string(href) : "#" + std::string(id);
  }

  // "1", or "1:2" for the third reference to note 1.
  static std::string noteMark(std::uint32_t number, std::uint32_t reference) {
    // The ids of the references and the back links both come from here, so a change of form keeps
    // them in step.
    std::string mark = std::to_string(number);
    if (reference != 0) mark.append(":").append(std::to_string(reference));
    return mark;
  }

  // Whether n, at depth, is the paragraph a note ends with; for a note itself (depth one
  // below it), whether the note ends with a paragraph.
  bool lastParagraphOfNote(const Node& n, std::size_t depth) const {
    const Node* note = n.isBlock(block::Footnote) ? &n : depth > 0 && path.size() >= depth ? path[depth - 1] : nullptr;
    // A paragraph deeper down, such as one in a list inside the note, has another parent and stops
    // here.
    if (note == nullptr || !note->isBlock(block::Footnote) || note->children().empty()) return false;
    const Node* last = nullptr;
    for (const Node& c : note->children()) last = &c;
    return last->isBlock(block::P) && (n.isBlock(block::Footnote) || last == &n);
  }

  void backReferences(const Node& note) {
    // In a note, unlike in a reference, bytes is the number of references to it. Note 1 with 3
    // gets links to fnref1, fnref1:1 and fnref1:2; with 0 it still gets one. The character after
    // the arrow asks for its text form instead of an emoji.
    for (std::uint32_t k = 0; k < std::max<std::uint32_t>(note.bytes, 1); ++k) {
      out.append(" <a href=\"#fnref").append(noteMark(note.number, k)).append("\" class=\"footnote-backref\">\u21A9\uFE0E</a>");
    }
  }

  // A title stays with the picture, or with the text that stands for it.
  // attributes: the other kept attributes of an img element (width, height…).
  void image(std::string_view source, std::string_view alt, std::string_view title, std::string_view attributes) {
    const Image& image = imageFor(images, source);
    const std::string titled = title.empty() ? std::string() : " title=\"" + base::xmlText(title) + '"';
    // Without picture data the alternative text stands in its place. The png field holds the bytes
    // of a JPEG as well; the jpeg flag only chooses the media type.
    if (image.png.empty()) {
      out += "<span" + titled + ">[Imagen: " + base::xmlText(alt) + "]</span>";
    } else {
      out += "<img alt=\"" + base::xmlText(alt) + "\" src=\"data:image/" + (image.jpeg ? "jpeg" : "png") + ";base64,";
      out += base::base64(image.png);
      out += '"';
      out += titled;
      appendAttributes(out, attributes, {"src", "alt", "title"});
      out += '>';
    }
  }

  void formula(const Node& n) {
    const bool display = n.type == span::LatexMathDisplay;
    const std::string source = plain(n);
    // The TeX source goes along as an annotation, so it can still be read from the page. When
    // there is no fragment, the source is shown as code with its dollar signs put back.
    if (const auto fragment = mathFragment(formulas, n, [](const math::Expr& e) { return math::mathml(e); })) {
      out += display ? "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><semantics>"
                     : "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"inline\"><semantics>";
      out += *fragment;
      out += "<annotation encoding=\"application/x-tex\">" + base::xmlText(source) + "</annotation></semantics></math>";
    } else {
      const std::string_view q = display ? "$$" : "$";
      out += "<code class=\"math-unsupported\">" + base::xmlText(std::string(q) + source + std::string(q)) + "</code>";
    }
  }
};

}  // namespace

// The title is escaped because it is plain text placed inside the element that kHead leaves open.
// The writer appends to the same string, so the head must be complete before it runs.
std::string writeHtml(const Document& document, ImageCache* images, std::string_view title, const Formulas* formulas) {
  std::string out;
  out.reserve(document.outputEstimate(1, 12));
  out += kHead;
  base::appendXmlText(out, title);
  out += "</title><style>\n";
  out += kStyle;
  out += "\n</style></head><body>";
  HtmlWriter(images, formulas, out).write(document.root());
  out += "</body></html>";
  return out;
}

}  // namespace md
