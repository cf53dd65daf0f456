// Raw HTML, as the reader page reads it: the Markdown around it is written out as HTML with
// its nodes marked, the HTML5 parser (libgumbo) reads the whole, and the parsed elements come
// back as nodes: the marked ones as the Markdown nodes they were, the rest sanitised with the
// page's allowlist. What an element means to the writers is settled here once: elements with a
// Markdown meaning (p, h1, ul, em, a…) become Markdown nodes, the others block::Html or
// span::Html nodes with their kept attributes.
#include "md/raw_html.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/xml_text.h"
#include "md/document.h"
#include "md/html_allowlist.h"

namespace md {
namespace {

// Elements GitHub's tag filter disarms, and the ones whose text is code: removed with what
// they hold when it is closed in the same block, else the tag alone, so nothing after them
// is swallowed.
constexpr std::string_view kFiltered[] = {"iframe", "noembed", "noframes", "plaintext", "script", "style", "textarea", "title", "xmp"};

// Deeper than this, a region's raw HTML is read as text: the HTML parser's work grows with
// the square of the depth (a browser stops nesting at 512).
constexpr std::size_t kMaxNesting = 4000;

bool filtered(std::string_view name) { return std::find(std::begin(kFiltered), std::end(kFiltered), name) != std::end(kFiltered); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::size_t findFolded(const std::string& text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

// The end of the tag that starts at at (one past its ">"), or npos when the text ends inside it.
std::size_t tagEnd(const std::string& s, std::size_t at) {
  std::size_t i = at + 1;
  while (i < s.size() && !space(s[i]) && s[i] != '/' && s[i] != '>') ++i;
  while (i < s.size()) {
    if (s[i] == '>') return i + 1;
    if (space(s[i]) || s[i] == '/') {
      ++i;
      continue;
    }
    while (i < s.size() && !space(s[i]) && s[i] != '/' && s[i] != '>' && (s[i] != '=' || i == at)) ++i;
    while (i < s.size() && space(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') continue;
    ++i;
    while (i < s.size() && space(s[i])) ++i;
    if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
      const std::size_t close = s.find(s[i], i + 1);
      if (close == std::string::npos) return std::string::npos;
      i = close + 1;
    } else {
      while (i < s.size() && !space(s[i]) && s[i] != '>') ++i;
    }
  }
  return std::string::npos;
}

// Keeps what one block's raw HTML starts inside that block: a comment, tag or filtered element
// left open at its end is cut there, so it cannot take the blocks after it. The block's own
// text is escaped, so every "<" here opens markup.
void tidyBlock(std::string& s, std::size_t from) {
  std::size_t i = from;
  while ((i = s.find('<', i)) != std::string::npos) {
    if (s.compare(i, 4, "<!--") == 0) {
      // "<!-->" and "<!--->" close at once.
      std::size_t end = s.compare(i + 4, 1, ">") == 0 ? i + 2 : s.compare(i + 4, 2, "->") == 0 ? i + 3 : s.find("-->", i + 4);
      if (end == std::string::npos) end = s.find("--!>", i + 4);
      if (end == std::string::npos) {
        s.resize(i);
        return;
      }
      i = s.find('>', end) + 1;
      continue;
    }
    if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
      const std::size_t end = s.find('>', i);
      if (end == std::string::npos) {
        s.resize(i);
        return;
      }
      i = end + 1;
      continue;
    }
    const bool closing = i + 1 < s.size() && s[i + 1] == '/';
    const std::size_t nameAt = i + 1 + (closing ? 1 : 0);
    if (nameAt >= s.size() || !letter(s[nameAt])) {
      ++i;
      continue;
    }
    const std::size_t end = tagEnd(s, nameAt - 1);
    if (end == std::string::npos) {
      s.resize(i);
      return;
    }
    std::size_t nameEnd = nameAt;
    while (nameEnd < end && !space(s[nameEnd]) && s[nameEnd] != '/' && s[nameEnd] != '>') ++nameEnd;
    const std::string name = lowered(std::string_view(s).substr(nameAt, nameEnd - nameAt));
    if (!filtered(name)) {
      i = end;
      continue;
    }
    std::size_t cut = end;
    if (!closing) {
      const std::size_t close = findFolded(s, "</" + name, end);
      if (close != std::string::npos) {
        const std::size_t closeEnd = s.find('>', close);
        cut = closeEnd == std::string::npos ? s.size() : closeEnd + 1;
      }
    }
    s.erase(i, cut - i);
  }
}

// gumbo's memory: one arena per parse, freed at once (gumbo frees its tree by recursion,
// which a deeply nested document would overflow).
class Arena {
public:
  static void* allocate(void* self, std::size_t bytes) { return static_cast<Arena*>(self)->get(bytes); }
  static void release(void*, void*) {}

private:
  void* get(std::size_t bytes) {
    bytes = (bytes + 15) & ~std::size_t{15};
    if (bytes > left) {
      const std::size_t size = std::max<std::size_t>(bytes, std::size_t{1} << 20);
      blocks.emplace_back(new std::max_align_t[size / sizeof(std::max_align_t) + 1]);
      at = reinterpret_cast<char*>(blocks.back().get());
      left = size;
    }
    void* out = at;
    at += bytes;
    left -= bytes;
    return out;
  }
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks;
  char* at = nullptr;
  std::size_t left = 0;
};

// The parse keeps its text: the parsed elements point into it (their original tags).
struct Parsed {
  Arena arena;
  std::string html;
  GumboOutput* output = nullptr;
};

void parseHtml(Parsed& parsed, std::string html) {
  parsed.html = std::move(html);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = Arena::allocate;
  options.deallocator = Arena::release;
  options.userdata = &parsed.arena;
  options.max_errors = 0;
  options.fragment_context = GUMBO_TAG_BODY;
  parsed.output = gumbo_parse_with_options(&options, parsed.html.data(), parsed.html.size());
}

// The nodes of the rewritten tree, in document order.
struct Builder {
  std::vector<Node> nodes;
  std::vector<std::uint32_t> open;
  std::string added;  // text and attributes made here; nodes point into it by offset (spilled)

  Node& push(const Node& model) {
    nodes.push_back(model);
    Node& n = nodes.back();
    n.extent = 1;
    return n;
  }
  void openNode(const Node& model) {
    push(model);
    open.push_back(static_cast<std::uint32_t>(nodes.size() - 1));
  }
  void close() {
    const std::uint32_t at = open.back();
    nodes[at].extent = static_cast<std::uint32_t>(nodes.size() - at);
    open.pop_back();
  }
  void copy(const Node& top) { nodes.insert(nodes.end(), &top, &top + top.extent); }
  // Text kept here: the node's chars become an offset into added.
  void keep(Node& n, std::string_view text) {
    n.chars = reinterpret_cast<const char*>(added.size());
    n.bytes = static_cast<std::uint32_t>(text.size());
    n.spilled = true;
    added += text;
  }
  void text(std::uint32_t type, std::string_view text) {
    Node n{};
    n.kind = Kind::Text;
    n.type = type;
    keep(push(n), text);
  }
};

Node fresh(Kind kind, std::uint32_t type) {
  Node n{};
  n.kind = kind;
  n.type = type;
  n.number = 1;
  return n;
}

// The Markdown around the raw HTML, written as HTML: each node as its element with a marker
// attribute giving its place in the tree, or, where its content is not HTML (formulas,
// pictures, code), as an empty placeholder element.
class Writer {
public:
  Writer(const Node* nodes, std::string_view name) : base(nodes), marker(name) {}

  void block(const Node& top) {
    walk(
        top,
        [this](const Node& n, std::size_t depth) {
          nesting = std::max(nesting, depth + rawOpen);
          return enter(n);
        },
        [this](const Node& n, std::size_t) { leave(n); });
  }
  void sentinel() { out += "<" + std::string(marker) + " " + std::string(marker) + "=\"end\"></" + std::string(marker) + ">"; }
  std::string out;
  // How deep the elements nest, about: the Markdown's depth and the raw tags still open.
  std::size_t nesting = 0;

private:
  std::size_t rawOpen = 0;
  const Node* base;
  std::string_view marker;
  std::size_t blockStart = 0;

  static std::string_view tag(const Node& n) {
    static constexpr std::string_view kBlocks[] = {"", "blockquote", "ul", "ol", "li", "", "", "", "", "p", "table", "thead", "tbody", "tr", "th", "td"};
    static constexpr std::string_view kSpans[] = {"em", "strong", "a", "", "code", "del"};
    static constexpr std::string_view kHeadings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
    if (n.kind == Kind::Block && n.isBlock(block::H)) return kHeadings[std::clamp<std::uint32_t>(n.level, 1, 6) - 1];
    if (n.kind == Kind::Block && n.type < std::size(kBlocks)) return kBlocks[n.type];
    if (n.kind == Kind::Span && n.type < std::size(kSpans)) return kSpans[n.type];
    return {};
  }
  static bool leaf(const Node& n) {
    return n.isBlock(block::P) || n.isBlock(block::H) || n.isBlock(block::Th) || n.isBlock(block::Td) || n.isBlock(block::Html);
  }

  // Start tags less end tags of elements that wait for one.
  void countTags(std::string_view raw) {
    static constexpr std::string_view kNoEnd[] = {"area", "base", "br", "col", "dd", "dt", "embed", "hr", "img", "input", "li",
                                                  "link", "meta", "option", "p", "source", "td", "th", "tr", "track", "wbr"};
    for (std::size_t at = raw.find('<'); at != std::string_view::npos; at = raw.find('<', at + 1)) {
      const bool closing = at + 1 < raw.size() && raw[at + 1] == '/';
      std::size_t name = at + 1 + (closing ? 1 : 0), end = name;
      while (end < raw.size() && letter(raw[end])) ++end;
      if (end == name) continue;
      const std::string tag = lowered(raw.substr(name, end - name));
      if (std::find(std::begin(kNoEnd), std::end(kNoEnd), tag) != std::end(kNoEnd)) continue;
      const std::size_t close = raw.find('>', end);
      if (!closing && close != std::string_view::npos && close > 0 && raw[close - 1] == '/') continue;
      if (closing) {
        rawOpen -= rawOpen > 0 ? 1 : 0;
      } else {
        ++rawOpen;
      }
      nesting = std::max(nesting, rawOpen);
    }
  }

  void mark(const Node& n) { out.append(" ").append(marker).append("=\"").append(std::to_string(&n - base)).append("\""); }

  bool enter(const Node& n) {
    if (n.kind == Kind::Text) {
      switch (n.type) {
        case text::Html:
          out += n.text();
          countTags(n.text());
          break;
        case text::Br: out += "<br>"; break;
        case text::SoftBr: out += '\n'; break;
        default: base::appendXmlText(out, n.text()); break;
      }
      return false;
    }
    if (leaf(n)) blockStart = out.size();
    if (n.isBlock(block::Doc) || n.isBlock(block::Html)) return true;
    const std::string_view name = tag(n);
    if (name.empty()) {
      // Formulas, pictures, code blocks, rules and whatever else: kept whole.
      out.append("<").append(marker);
      mark(n);
      out.append("></").append(marker).append(">");
      return false;
    }
    out.append("<").append(name);
    mark(n);
    out += '>';
    if (leaf(n)) blockStart = out.size();
    return true;
  }

  void leave(const Node& n) {
    if (n.kind == Kind::Text) return;
    if (leaf(n)) tidyBlock(out, blockStart);
    if (n.isBlock(block::Doc) || n.isBlock(block::Html)) return;
    const std::string_view name = tag(n);
    if (!name.empty()) out.append("</").append(name).append(">");
  }
};

enum class Context : std::uint8_t { Block, Inline, List, Table, Row, Pre };

constexpr std::string_view kBlockElements[] = {
    "address", "article", "aside", "blockquote", "caption", "center", "details", "dialog", "dir", "div", "dl", "dd", "dt",
    "fieldset", "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "legend",
    "li", "main", "menu", "nav", "ol", "p", "pre", "search", "section", "summary", "table", "tbody", "td", "tfoot", "th",
    "thead", "tr", "ul"};

bool blockElement(std::string_view name) { return std::find(std::begin(kBlockElements), std::end(kBlockElements), name) != std::end(kBlockElements); }

std::uint32_t alignOf(std::string_view value) {
  const std::string v = lowered(value);
  if (v == "left") return 1;
  if (v == "center" || v == "middle") return 2;
  if (v == "right") return 3;
  return 0;
}

std::string_view nameOf(const GumboNode& node, std::string& scratch) {
  const GumboElement& e = node.v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  // An element the parser made itself has no source text.
  GumboStringPiece piece = e.original_tag;
  if (piece.length < 2 || piece.data[0] != '<') return {};
  gumbo_tag_from_original_text(&piece);
  scratch = lowered(std::string_view(piece.data, piece.length));
  return scratch;
}

HtmlSpace spaceOf(const GumboNode& node) {
  switch (node.v.element.tag_namespace) {
    case GUMBO_NAMESPACE_SVG: return HtmlSpace::Svg;
    case GUMBO_NAMESPACE_MATHML: return HtmlSpace::MathMl;
    default: return HtmlSpace::Html;
  }
}

std::string attributeName(const GumboAttribute& a) {
  std::string name = lowered(a.name);
  if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK && !name.starts_with("xlink:")) name = "xlink:" + name;
  if (a.attr_namespace == GUMBO_ATTR_NAMESPACE_XML && !name.starts_with("xml:")) name = "xml:" + name;
  return name;
}

// Turns the parsed HTML back into nodes.
class Reader {
public:
  Reader(Builder& builder, const Node* nodes, std::size_t nodeCount, std::string_view name)
      : out(builder), base(nodes), count(nodeCount), marker(name) {}

  void read(const GumboNode& root) {
    frames.push_back({&root, 0, Context::Block, false, 0, HtmlSpace::Html, "body", false});
    while (!frames.empty()) {
      Frame& f = frames.back();
      const GumboVector& children = f.node->v.element.children;
      if (f.next == children.length) {
        finish();
        continue;
      }
      const GumboNode& child = *static_cast<const GumboNode*>(children.data[f.next++]);
      visit(child);
    }
  }

private:
  struct Frame {
    const GumboNode* node;
    unsigned next;
    Context context;        // what the children go into
    bool opened;            // a node was opened for the element, to be closed after it
    unsigned implicit;      // paragraph (and item) nodes opened around loose content
    HtmlSpace space;        // the nearest kept element's namespace and name
    std::string_view name;
    bool keepSpaces;        // code: white space as written
  };

  Builder& out;
  const Node* base;
  std::size_t count;
  std::string_view marker;
  std::vector<Frame> frames;
  std::string scratch;

  Frame& top() { return frames.back(); }

  void finish() {
    Frame& f = top();
    closeImplicit(f);
    if (f.opened) {
      // A paragraph left empty (a raw block element cut it short, or a stray </p>) shows
      // nothing: it goes.
      if (out.nodes.back().isBlock(block::P) && out.nodes.size() - 1 == out.open.back()) {
        out.nodes.pop_back();
        out.open.pop_back();
      } else {
        out.close();
      }
    }
    frames.pop_back();
  }

  void closeImplicit(Frame& f) {
    for (; f.implicit > 0; --f.implicit) out.close();
  }

  // Loose inline content in a block context goes into a paragraph of its own.
  bool inlinePlace() {
    Frame& f = top();
    switch (f.context) {
      case Context::Inline:
      case Context::Pre: return true;
      case Context::Table:
      case Context::Row: return false;
      case Context::List:
        if (f.implicit == 0) {
          out.openNode(fresh(Kind::Block, block::Li));
          ++f.implicit;
        }
        [[fallthrough]];
      case Context::Block:
        if (f.implicit == 0 || (f.context == Context::List && f.implicit == 1)) {
          Node p = fresh(Kind::Block, block::P);
          p.bare = true;
          out.openNode(p);
          ++f.implicit;
        }
        return true;
    }
    return true;
  }

  // A block in a block context closes the loose paragraph before it; in an inline context
  // it is read as inline content (false).
  bool blockPlace() {
    Frame& f = top();
    if (f.context == Context::Inline || f.context == Context::Pre) {
      // Its text starts a line of its own.
      if (out.nodes.size() - 1 != out.open.back()) {
        Node br = fresh(Kind::Text, text::SoftBr);
        out.keep(out.push(br), "\n");
      }
      return false;
    }
    closeImplicit(f);
    return true;
  }

  void text(std::string_view t) {
    Frame& f = top();
    if (f.context == Context::Pre || f.keepSpaces) {
      if (inlinePlace()) out.text(text::Normal, t);
      return;
    }
    // White space runs read as one space, as a browser shows them; none at a paragraph's start.
    std::string collapsed;
    for (const char c : t) {
      if (!space(c)) {
        collapsed += c;
      } else if (collapsed.empty() || collapsed.back() != ' ') {
        collapsed += ' ';
      }
    }
    if (collapsed.empty()) return;
    if (collapsed == " " && f.context != Context::Inline) return;
    if (!inlinePlace()) return;
    if (out.nodes.size() - 1 == out.open.back() && collapsed.front() == ' ') collapsed.erase(0, 1);
    if (!collapsed.empty()) out.text(text::Normal, collapsed);
  }

  void push(const GumboNode& node, Context context, bool opened, HtmlSpace space, std::string_view name, bool keepSpaces) {
    frames.push_back({&node, 0, context, opened, 0, space, name, keepSpaces});
  }

  static Context contextOf(const Node& n, Context around) {
    if (n.kind == Kind::Span) return Context::Inline;
    switch (n.type) {
      case block::Ul:
      case block::Ol: return Context::List;
      case block::Table:
      case block::Thead:
      case block::Tbody: return Context::Table;
      case block::Tr: return Context::Row;
      case block::P:
      case block::H:
      case block::Th:
      case block::Td: return Context::Inline;
      default: return around == Context::Inline ? Context::Inline : Context::Block;
    }
  }

  const GumboAttribute* markerOf(const GumboNode& node) {
    const GumboVector& attrs = node.v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
      if (marker == a->name) return a;
    }
    return nullptr;
  }

  void visit(const GumboNode& node) {
    switch (node.type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE: text(node.v.text.text); return;
      case GUMBO_NODE_ELEMENT: break;
      default: return;  // comments, templates
    }
    if (const GumboAttribute* m = markerOf(node)) {
      marked(node, m->value);
      return;
    }
    const std::string_view name = nameOf(node, scratch);
    const std::string owned(name);
    const HtmlSpace space = spaceOf(node);
    const Frame& f = top();
    if (!htmlElementKept(owned, space, f.space, f.name)) {
      // A disallowed element leaves its content, unless it is one whose content never shows;
      // an allowed one in a namespace it cannot have goes with its content.
      if (!filtered(owned) && !htmlDropsContent(owned) && !isAllowedAnywhere(owned)) push(node, f.context, false, f.space, f.name, f.keepSpaces);
      return;
    }
    element(node, owned, space);
  }

  static bool isAllowedAnywhere(std::string_view name) {
    return htmlElementKept(name, HtmlSpace::Html, HtmlSpace::Html, "body") || htmlElementKept(name, HtmlSpace::Svg, HtmlSpace::Svg, "svg") ||
           htmlElementKept(name, HtmlSpace::MathMl, HtmlSpace::MathMl, "math");
  }

  // A Markdown node written out by Writer.
  void marked(const GumboNode& node, const char* value) {
    char* end = nullptr;
    const unsigned long index = std::strtoul(value, &end, 10);
    if (end == value || *end != '\0' || index >= count) return;  // the end sentinel
    const Node& old = base[index];
    const bool isBlock = old.kind == Kind::Block;
    std::string scratchName;
    const bool placeholder = nameOf(node, scratchName) == marker;
    if (isBlock ? !blockPlace() : !inlinePlace()) {
      // A block inside inline content: its content is read inline.
      if (placeholder) {
        out.copy(old);
      } else {
        push(node, Context::Inline, false, top().space, top().name, top().keepSpaces);
      }
      return;
    }
    if (placeholder) {
      out.copy(old);
      return;
    }
    out.openNode(old);
    const Context context = contextOf(old, top().context);
    push(node, context, true, top().space, top().name, top().keepSpaces || old.isSpan(span::Code));
  }

  // The kept attributes as a start tag writes them; align, start, href and title are noted.
  struct Attributes {
    std::string written;
    std::string href, title;
    bool hasHref = false;
    std::uint32_t align = 0;
    std::int64_t start = 1;
    std::string id;  // id or name, for an anchor
    bool checkbox = false;
    bool checked = false;
  };

  static Attributes attributesOf(const GumboNode& node, std::string_view element) {
    Attributes kept;
    const GumboVector& attrs = node.v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const auto& a = *static_cast<const GumboAttribute*>(attrs.data[i]);
      const std::string name = attributeName(a);
      if (!htmlAttributeKept(element, name, a.value)) continue;
      const std::string_view value = htmlAttributeValue(name, a.value);
      if (element == "input" && name == "disabled") continue;  // written once below
      kept.written.append(" ").append(name).append("=\"");
      base::appendXmlText(kept.written, value);
      kept.written += '"';
      if (name == "align") kept.align = alignOf(value);
      if (name == "href") {
        kept.href = value;
        kept.hasHref = true;
      }
      if (name == "title") kept.title = value;
      if (name == "start") kept.start = std::strtoll(std::string(value).c_str(), nullptr, 10);
      if ((name == "id" || name == "name") && kept.id.empty()) kept.id = value;
      if (name == "type") kept.checkbox = lowered(value) == "checkbox";
      if (name == "checked") kept.checked = true;
    }
    if (element == "input") kept.written += " disabled=\"\"";
    return kept;
  }

  void element(const GumboNode& node, const std::string& name, HtmlSpace space) {
    Attributes attrs = attributesOf(node, name);
    const Frame& f = top();
    const bool html = space == HtmlSpace::Html;
    // The page lets only disabled checkboxes through.
    if (html && name == "input" && !attrs.checkbox) return;
    if (html && name == "br") {
      if (inlinePlace()) {
        Node br = fresh(Kind::Text, text::Br);
        out.keep(out.push(br), "\n");
      }
      return;
    }
    if (html && name == "pre") {
      pre(node);
      return;
    }
    if (html && name == "hr") {
      if (blockPlace()) out.push(fresh(Kind::Block, block::Hr));
      return;
    }
    Node n{};
    bool target = false;
    if (html) n = markdownNode(name, attrs, target);
    if (n.extent == 0) {
      // No Markdown meaning: an element of its own.
      const bool asBlock = html && blockElement(name) && f.context != Context::Inline && f.context != Context::Pre;
      n = asBlock ? fresh(Kind::Block, block::Html) : fresh(Kind::Span, span::Html);
      n.number = *htmlElementId(name);
      if (name == "center") n.align = 2;
      if (attrs.align != 0) n.align = attrs.align;
      n.extent = 1;
    }
    const std::string_view kept = htmlElementName(*htmlElementId(name));
    if (n.kind == Kind::Span && f.context == Context::Block && holdsBlocks(node)) {
      // Inline markup around blocks (an unclosed <b> before a heading): the blocks keep their
      // own form, the markup is let go.
      push(node, f.context, false, space, kept, f.keepSpaces);
      return;
    }
    const bool isBlock = n.kind == Kind::Block;
    if (isBlock ? !blockPlace() : !inlinePlace()) {
      push(node, Context::Inline, false, space, kept, f.keepSpaces);
      return;
    }
    if (n.isSpan(span::A) && !attrs.id.empty()) anchor(attrs.id);
    out.openNode(n);
    Node& made = out.nodes.back();
    if (target) {
      out.keep(made, attrs.href + attrs.title);
      made.number = static_cast<std::uint32_t>(attrs.href.size());
    } else if (!attrs.written.empty()) {
      out.keep(made, attrs.written);
    }
    const Context context = contextOf(made, top().context);
    push(node, context, true, space, kept, top().keepSpaces || made.isSpan(span::Code));
  }

  // Whether an element holds blocks: block elements or Markdown blocks among its children.
  bool holdsBlocks(const GumboNode& node) {
    const GumboVector& children = node.v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto& c = *static_cast<const GumboNode*>(children.data[i]);
      if (c.type != GUMBO_NODE_ELEMENT) continue;
      if (const GumboAttribute* m = markerOf(c)) {
        const unsigned long index = std::strtoul(m->value, nullptr, 10);
        if (index < count && base[index].kind == Kind::Block) return true;
        continue;
      }
      std::string name;
      if (c.v.element.tag_namespace == GUMBO_NAMESPACE_HTML && blockElement(nameOf(c, name))) return true;
    }
    return false;
  }

  // An element with a Markdown meaning as that Markdown node; extent 0 when it has none.
  static Node markdownNode(const std::string& name, const Attributes& attrs, bool& target) {
    struct Meaning {
      std::string_view name;
      Kind kind;
      std::uint32_t type;
    };
    static constexpr Meaning kMeanings[] = {
        {"p", Kind::Block, block::P},          {"ul", Kind::Block, block::Ul},        {"ol", Kind::Block, block::Ol},
        {"li", Kind::Block, block::Li},        {"blockquote", Kind::Block, block::Quote}, {"table", Kind::Block, block::Table},
        {"thead", Kind::Block, block::Thead},  {"tbody", Kind::Block, block::Tbody},  {"tfoot", Kind::Block, block::Tbody},
        {"tr", Kind::Block, block::Tr},        {"th", Kind::Block, block::Th},        {"td", Kind::Block, block::Td},
        {"em", Kind::Span, span::Em},          {"i", Kind::Span, span::Em},           {"strong", Kind::Span, span::Strong},
        {"b", Kind::Span, span::Strong},       {"code", Kind::Span, span::Code},      {"kbd", Kind::Span, span::Code},
        {"samp", Kind::Span, span::Code},      {"tt", Kind::Span, span::Code},        {"del", Kind::Span, span::Del},
        {"s", Kind::Span, span::Del},          {"strike", Kind::Span, span::Del},
    };
    Node n{};
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      n = fresh(Kind::Block, block::H);
      n.level = static_cast<std::uint32_t>(name[1] - '0');
    } else if (name == "a" && attrs.hasHref) {
      n = fresh(Kind::Span, span::A);
      target = true;
    } else {
      const auto* m = std::find_if(std::begin(kMeanings), std::end(kMeanings), [&](const Meaning& x) { return x.name == name; });
      if (m == std::end(kMeanings)) return n;
      n = fresh(m->kind, m->type);
    }
    n.extent = 1;
    if (n.isBlock(block::Ol)) n.number = static_cast<std::uint32_t>(std::clamp<std::int64_t>(attrs.start, 0, 1000000000));
    if (n.isBlock(block::Table)) n.number = 0;  // counted when its rows are in
    if (n.isBlock(block::P) || n.isBlock(block::H) || n.isBlock(block::Th) || n.isBlock(block::Td)) n.align = attrs.align;
    return n;
  }

  // An anchor: an empty a element with the link's id or name.
  void anchor(const std::string& id) {
    Node a = fresh(Kind::Span, span::Html);
    a.number = *htmlElementId("a");
    std::string written = " id=\"";
    base::appendXmlText(written, id);
    written += '"';
    out.keep(out.push(a), written);
  }

  // Preformatted text: a code block of its text, line breaks kept.
  void pre(const GumboNode& node) {
    std::string code;
    std::vector<const GumboNode*> stack{&node};
    while (!stack.empty()) {
      const GumboNode* n = stack.back();
      stack.pop_back();
      if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
        code += n->v.text.text;
      } else if (n->type == GUMBO_NODE_ELEMENT) {
        if (n->v.element.tag == GUMBO_TAG_BR) code += '\n';
        const GumboVector& children = n->v.element.children;
        for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
      }
    }
    if (code.empty() || code.back() != '\n') code += '\n';
    if (!blockPlace()) {
      Node c = fresh(Kind::Span, span::Code);
      out.openNode(c);
      out.text(text::Code, code);
      out.close();
      return;
    }
    Node c = fresh(Kind::Block, block::Code);
    c.number = 0;
    out.openNode(c);
    out.text(text::Code, code);
    out.close();
  }
};

// The text of raw HTML without its markup, for a region nested too deep to parse.
std::string withoutTags(std::string_view raw) {
  std::string s(raw);
  tidyBlock(s, 0);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '<' && i + 1 < s.size() && (letter(s[i + 1]) || s[i + 1] == '/' || s[i + 1] == '!' || s[i + 1] == '?')) {
      const std::size_t end = s.find('>', i);
      if (end == std::string::npos) break;
      i = end + 1;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// A region nested deeper than the HTML parser can take in reasonable time (its work grows with
// the square of the depth): the Markdown as it is, raw HTML as its text.
void copyWithoutTags(Builder& out, const Node& top) {
  walk(
      top,
      [&](const Node& n, std::size_t) {
        if (n.isText(text::Html)) {
          const std::string text = withoutTags(n.text());
          if (!text.empty()) out.text(text::Normal, text);
          return false;
        }
        if (n.kind == Kind::Text) {
          out.push(n);
          return false;
        }
        if (n.isBlock(block::Html)) {
          Node p = fresh(Kind::Block, block::P);
          p.bare = true;
          out.openNode(p);
        } else {
          out.openNode(n);
        }
        return true;
      },
      [&](const Node& n, std::size_t) {
        if (n.kind != Kind::Text) out.close();
      });
}

// The tree's Markdown nodes fit the table of Writer; a table's columns are counted once its
// rows are in.
void countColumns(std::vector<Node>& nodes) {
  for (Node& n : nodes) {
    if (!n.isBlock(block::Table) || n.number != 0) continue;
    std::uint32_t most = 0;
    for (const Node* at = &n + 1; at != &n + n.extent; ++at) {
      if (at->isBlock(block::Tr)) most = std::max<std::uint32_t>(most, static_cast<std::uint32_t>(at->children().size()));
    }
    n.number = std::max<std::uint32_t>(most, 1);
  }
}

bool hasRawHtml(const Node& top) {
  for (const Node* at = &top; at != &top + top.extent; ++at) {
    if (at->isBlock(block::Html) || at->isText(text::Html)) return true;
  }
  return false;
}

// Whether the parsed region closed everything it opened: its closing sentinel sits at the top.
bool closedAtEnd(const GumboNode& root, std::string_view marker) {
  std::vector<const GumboNode*> stack{&root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    const GumboAttribute* end = gumbo_get_attribute(&n->v.element.attributes, std::string(marker).c_str());
    if (end != nullptr && std::strcmp(end->value, "end") == 0) {
      // Written last, it is the root's last child unless an element still open holds it or
      // the parser placed it before an open one (a table's content that is not a cell).
      const GumboVector& top = root.v.element.children;
      return n->parent == &root && !(n->parse_flags & GUMBO_INSERTION_FOSTER_PARENTED) && top.length > 0 && top.data[top.length - 1] == n;
    }
    const GumboVector& children = n->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
  }
  return true;
}

// The fragment's root: gumbo parses a body fragment into an html element.
const GumboNode& contentRoot(const GumboOutput& output) {
  const GumboNode* root = output.root;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(children.data[i]);
    if (c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == GUMBO_TAG_BODY) return *c;
  }
  return *root;
}

// A name for the marker elements and attributes that the document itself does not hold.
std::string markerFor(std::string_view source) {
  std::string marker = "tessuro-node";
  const std::string folded = lowered(source);
  for (int n = 1; folded.find(marker) != std::string::npos; ++n) marker = "tessuro-node-" + std::to_string(n);
  return marker;
}

}  // namespace

HtmlInline htmlInline(const Node& node) {
  const std::string_view tag = htmlTag(node);
  static constexpr std::string_view kHidden[] = {"audio", "canvas", "datalist", "map", "template", "video"};
  if (tag == "u" || tag == "ins") return HtmlInline::Underline;
  if (tag == "sub") return HtmlInline::Subscript;
  if (tag == "sup") return HtmlInline::Superscript;
  if (tag == "cite" || tag == "dfn" || tag == "var") return HtmlInline::Italic;
  if (tag == "a") return HtmlInline::Anchor;
  if (tag == "img") return HtmlInline::Picture;
  if (tag == "input") return HtmlInline::Checkbox;
  if (std::find(std::begin(kHidden), std::end(kHidden), tag) != std::end(kHidden)) return HtmlInline::Hidden;
  return HtmlInline::Text;
}

HtmlPicture htmlPicture(const Node& node) {
  auto number = [&](std::string_view attribute) -> std::int64_t {
    const auto value = htmlAttribute(node, attribute);
    return value ? std::strtoll(value->c_str(), nullptr, 10) : 0;
  };
  return {htmlAttribute(node, "src").value_or(""), htmlAttribute(node, "alt").value_or(""), htmlAttribute(node, "title").value_or(""),
          number("width"), number("height")};
}

std::string htmlAnchor(const Node& node) {
  if (auto id = htmlAttribute(node, "id")) return *id;
  return htmlAttribute(node, "name").value_or("");
}

void resolveRawHtml(Document& document) {
  if (document.nodeCount < 2) return;
  const Node* base = reinterpret_cast<const Node*>(document.nodes.data());
  const Node& root = base[0];
  const Node& doc = base[1];
  std::vector<const Node*> blocks;
  std::vector<bool> raw;
  for (const Node& b : doc.children()) {
    blocks.push_back(&b);
    raw.push_back(hasRawHtml(b));
  }
  if (std::find(raw.begin(), raw.end(), true) == raw.end()) return;
  const std::string marker = markerFor(std::string_view(document.source.data(), document.sourceSize));

  Builder out;
  out.nodes.reserve(document.nodeCount + document.nodeCount / 4);
  out.openNode(root);
  out.openNode(doc);
  for (std::size_t i = 0; i < blocks.size();) {
    if (!raw[i]) {
      out.copy(*blocks[i++]);
      continue;
    }
    // The region runs on to the next block with raw HTML while elements stay open, at most a
    // few times, then to the end.
    std::size_t last = i;
    Parsed parsed;
    bool deep = false;
    for (int tries = 0;; ++tries) {
      Writer writer(base, marker);
      for (std::size_t k = i; k <= last; ++k) writer.block(*blocks[k]);
      writer.sentinel();
      if (writer.nesting > kMaxNesting) {
        deep = true;
        break;
      }
      parsed = Parsed();
      parseHtml(parsed, std::move(writer.out));
      if (last + 1 == blocks.size() || closedAtEnd(contentRoot(*parsed.output), marker)) break;
      std::size_t next = last + 1;
      while (next < blocks.size() && !raw[next]) ++next;
      last = next < blocks.size() && tries < 4 ? next : blocks.size() - 1;
    }
    if (deep) {
      for (std::size_t k = i; k <= last; ++k) copyWithoutTags(out, *blocks[k]);
    } else {
      Reader(out, base, document.nodeCount, marker).read(contentRoot(*parsed.output));
    }
    i = last + 1;
  }
  out.close();
  out.close();
  countColumns(out.nodes);

  // The new text follows the old rewritten text; nodes that point into either move with it.
  const std::size_t oldSize = document.rewrittenSize;
  PageBlock rewritten(std::max<std::size_t>(oldSize + out.added.size(), 1));
  if (oldSize != 0) std::memcpy(rewritten.data(), document.rewritten.data(), oldSize);
  if (!out.added.empty()) std::memcpy(rewritten.data() + oldSize, out.added.data(), out.added.size());
  const char* oldBase = document.rewritten.data();
  for (Node& n : out.nodes) {
    if (n.spilled) {
      n.chars = rewritten.data() + oldSize + reinterpret_cast<std::uintptr_t>(n.chars);
      n.spilled = false;
    } else if (n.chars != nullptr && oldBase != nullptr && n.chars >= oldBase && n.chars < oldBase + oldSize) {
      n.chars = rewritten.data() + (n.chars - oldBase);
    }
  }
  PageBlock nodes(out.nodes.size() * sizeof(Node));
  std::memcpy(nodes.data(), out.nodes.data(), out.nodes.size() * sizeof(Node));
  document.nodes = std::move(nodes);
  document.nodeCount = out.nodes.size();
  document.rewritten = std::move(rewritten);
  document.rewrittenSize = oldSize + out.added.size();
}

}  // namespace md
