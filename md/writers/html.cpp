#include "md/writers/html.h"

#include <deque>
#include <vector>

#include "base/url.h"
#include "base/base64.h"
#include "md/document.h"
#include "md/writers/formula.h"
#include "md/writers/image.h"
#include "base/xml_text.h"
#include "md/math/serialize.h"

namespace md {
namespace {

constexpr std::string_view kHead =
    "<!doctype html>\n"
    "<html lang=\"es\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\"><title>";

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

// One pending piece of output: a node to visit, or a closing text to write.
struct Step {
  const Node* node;         // null: write text
  std::string_view text;
};

void pushChildren(std::vector<Step>& stack, const Node& node) {
  for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) stack.push_back({&*child, {}});
}

// Opens an element around the node's children: "<tag>" now, "</tag>" + close after them.
void wrap(std::vector<Step>& stack, std::string& out, const Node& node, std::string_view open, std::string_view close) {
  out += open;
  stack.push_back({nullptr, close});
  pushChildren(stack, node);
}

std::string_view cellAlign(std::uint32_t align) {
  if (align == 2) return "center";
  if (align == 3) return "right";
  return "left";
}

}  // namespace

std::string Html::url(std::string_view href) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  out.reserve(href.size());
  for (const char c : href) {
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
  std::string squeezed;
  squeezed.reserve(href.size());
  for (const char c : href) {
    if (static_cast<unsigned char>(c) >= 0x21) squeezed.push_back(c);
  }
  const std::size_t colon = squeezed.find(':');
  if (colon == std::string::npos) return true;
  if (squeezed.find_first_of("/\\#?") < colon) return true;
  return base::webScheme(squeezed);
}

std::string Html::page(const Document& document, ImageCache* images, std::string_view title) {
  Html html;
  html.images = images;
  std::string out;
  out.reserve(4096);
  out += kHead;
  base::appendXmlText(out, title);
  out += "</title><style>\n";
  out += kStyle;
  out += "\n</style></head><body>";
  html.write(document.root, out);
  out += "</body></html>";
  return out;
}

std::string Html::node(const Node& n) {
  std::string out;
  write(n, out);
  return out;
}

std::string Html::children(const Node& n) {
  std::string out;
  for (const Node& child : n.children) write(child, out);
  return out;
}

std::string Html::element(std::string_view tag, const Node& n) {
  std::string out;
  out.append("<").append(tag).append(">").append(children(n)).append("</").append(tag).append(">\n");
  return out;
}

void Html::write(const Node& top, std::string& out) {
  std::vector<Step> stack{{&top, {}}};
  std::deque<std::string> closers;  // closing tags made on the way; a deque keeps them in place
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.node == nullptr) {
      out += step.text;
      continue;
    }
    const Node& n = *step.node;
    if (n.kind == Kind::Text) {
      if (n.type == text::SoftBr) {
        out += '\n';
      } else if (n.type == text::Br) {
        out += "<br>\n";
      } else {
        base::appendXmlText(out, n.text);
      }
      continue;
    }

    if (n.kind == Kind::Span) {
      switch (n.type) {
        case span::Em: wrap(stack, out, n, "<em>", "</em>"); break;
        case span::Strong: wrap(stack, out, n, "<strong>", "</strong>"); break;
        case span::Code: wrap(stack, out, n, "<code>", "</code>"); break;
        case span::Del: wrap(stack, out, n, "<del>", "</del>"); break;
        case span::A: {
          out += "<a href=\"";
          base::appendXmlText(out, url(safeHref(n.href) ? std::string_view(n.href) : std::string_view("#")));
          out += '"';
          if (!n.title.empty()) {
            out += " title=\"";
            base::appendXmlText(out, n.title);
            out += '"';
          }
          wrap(stack, out, n, ">", "</a>");
          break;
        }
        case span::Img: {
          const Image& image = imageFor(images, n.href);
          if (image.png.empty()) {
            out += "<span>[Imagen: " + base::xmlText(plain(n)) + "]</span>";
          } else {
            out += "<img alt=\"" + base::xmlText(plain(n)) + "\" src=\"data:image/png;base64,";
            out += base::base64(image.png);
            out += "\">";
          }
          break;
        }
        case span::LatexMath:
        case span::LatexMathDisplay: {
          const bool display = n.type == span::LatexMathDisplay;
          const std::string source = plain(n);
          if (const auto fragment = mathFragment(source, math::mathml)) {
            out += display ? "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><semantics>"
                           : "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"inline\"><semantics>";
            out += *fragment;
            out += "<annotation encoding=\"application/x-tex\">" + base::xmlText(source) + "</annotation></semantics></math>";
          } else {
            const std::string_view q = display ? "$$" : "$";
            out += "<code class=\"math-unsupported\">" + base::xmlText(std::string(q) + source + std::string(q)) + "</code>";
          }
          break;
        }
        default: pushChildren(stack, n); break;
      }
      continue;
    }

    switch (n.type) {
      case block::Quote: wrap(stack, out, n, "<blockquote>", "</blockquote>\n"); break;
      case block::Ul:
      case block::Ol: {
        if (n.type == block::Ul) {
          out += "<ul>\n";
          stack.push_back({nullptr, "</ul>\n"});
        } else {
          out += n.start != 1 ? "<ol start=\"" + std::to_string(n.start) + "\">\n" : "<ol>\n";
          stack.push_back({nullptr, "</ol>\n"});
        }
        for (auto item = n.children.rbegin(); item != n.children.rend(); ++item) {
          stack.push_back({nullptr, "</li>\n"});
          for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
            // A tight list shows its paragraphs without the paragraph element.
            if (n.tight && child->isBlock(block::P)) {
              pushChildren(stack, *child);
            } else {
              stack.push_back({&*child, {}});
            }
          }
          stack.push_back({nullptr, !item->task  ? std::string_view("<li>")
                                    : item->checked ? std::string_view("<li><input type=\"checkbox\" disabled=\"\" checked=\"\"> ")
                                                    : std::string_view("<li><input type=\"checkbox\" disabled=\"\"> ")});
        }
        break;
      }
      case block::Hr: out += "<hr>\n"; break;
      case block::H: {
        const std::string id = ids.next(plain(n));
        const std::string level = std::to_string(n.level);
        out.append("<h").append(level).append(" id=\"").append(base::xmlText(id)).append("\">");
        closers.push_back(std::string("</h").append(level).append(">\n"));
        wrap(stack, out, n, {}, closers.back());
        break;
      }
      case block::Code:
        out += "<pre><code";
        if (!n.href.empty()) out += " class=\"language-" + base::xmlText(n.href) + "\"";
        out += '>';
        base::appendXmlText(out, plain(n));
        out += "</code></pre>\n";
        break;
      case block::P: wrap(stack, out, n, "<p>", "</p>\n"); break;
      case block::Table: wrap(stack, out, n, "<table>", "</table>\n"); break;
      case block::Thead: wrap(stack, out, n, "<thead>", "</thead>\n"); break;
      case block::Tbody: wrap(stack, out, n, "<tbody>", "</tbody>\n"); break;
      case block::Tr: wrap(stack, out, n, "<tr>", "</tr>\n"); break;
      case block::Th:
      case block::Td: {
        const bool header = n.type == block::Th;
        out += header ? "<th style=\"text-align:" : "<td style=\"text-align:";
        out += cellAlign(n.align);
        wrap(stack, out, n, "\">", header ? "</th>" : "</td>");
        break;
      }
      default: pushChildren(stack, n); break;
    }
  }
}

}  // namespace md
