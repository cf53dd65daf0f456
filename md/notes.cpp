#include "md/notes.h"

#include "md/emoji.h"

#include <cstring>
#include <map>
#include <string>

namespace md {
namespace {

// A node array built in document order; extents are settled as nodes close.
class TreeBuilder {
public:
  std::vector<Node> nodes;

  void open(const Node& n) {
    openAt.push_back(nodes.size());
    nodes.push_back(n);
    nodes.back().extent = 1;
  }
  void close() {
    const std::size_t at = openAt.back();
    openAt.pop_back();
    nodes[at].extent = static_cast<std::uint32_t>(nodes.size() - at);
  }
  void leaf(const Node& n) {
    nodes.push_back(n);
    nodes.back().extent = 1;
  }
  void subtree(const Node& n) { nodes.insert(nodes.end(), &n, &n + n.extent); }

private:
  std::vector<std::size_t> openAt;
};

Node textPiece(const Node& from, std::string_view piece) {
  Node n = from;
  n.chars = piece.data();
  n.bytes = static_cast<std::uint32_t>(piece.size());
  n.extent = 1;
  return n;
}

Node blockNode(std::uint32_t type, std::uint32_t number = 0) {
  Node n{};
  n.kind = Kind::Block;
  n.type = type;
  n.number = number;
  n.extent = 1;
  return n;
}

struct Note {
  const FootnoteDefinition* definition = nullptr;  // null: an inline note
  std::vector<Node> body;                          // an inline note's text and spans
  std::uint32_t number = 0;                        // 0 until its first reference
  std::uint32_t references = 0;
};

class NoteWriter {
public:
  NoteWriter(const std::vector<FootnoteDefinition>& definitions, const std::function<Document(std::string_view)>& reader,
             bool emojiCodes)
      : read(reader), emoji(emojiCodes) {
    for (const FootnoteDefinition& d : definitions) {
      if (labels.emplace(d.label, notes.size()).second) notes.push_back(Note{&d});
    }
  }

  // Copies the children of top, the notes' references made, under the builder's open node.
  void copy(const Node* first, const Node* last) {
    struct Frame {
      const Node* next;
      const Node* end;
      bool text;  // its text may hold references
    };
    std::vector<Frame> stack{{first, last, true}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next == f.end) {
        stack.pop_back();
        if (!stack.empty()) out.close();
        continue;
      }
      const Node& n = *f.next;
      if (n.isText(text::Normal) && f.text) {
        f.next += 1;
        const Node* current = &n;
        std::string_view rest = n.text();
        scan(current, rest, f.next, f.end);
        continue;
      }
      f.next += n.extent;
      if (n.extent == 1) {
        out.leaf(n);
        continue;
      }
      out.open(n);
      const bool text = f.text && !n.isSpan(span::Code) && !n.isSpan(span::Img) && !n.isBlock(block::Code) && !autolink(n);
      stack.push_back({&n + 1, &n + n.extent, text});
    }
  }

  // The Footnotes block with every note referred to, in number order.
  void section() {
    if (order.empty()) return;
    out.open(blockNode(block::Footnotes));
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < order.size(); ++k) {  // a note may refer to further notes
      Note& note = notes[order[k]];
      at.push_back(out.nodes.size());
      out.open(blockNode(block::Footnote, note.number));
      if (note.definition == nullptr) {
        out.open(blockNode(block::P));
        const std::vector<Node> body = note.body;
        copy(body.data(), body.data() + body.size());
        out.close();
      } else {
        Document d = read(note.definition->content);
        const Node& doc = d.root();
        if (doc.extent > 1) copy(&doc + 2, &doc + doc.extent);
        held.push_back(std::move(d.source));
        held.push_back(std::move(d.rewritten));
      }
      out.close();
    }
    for (std::size_t k = 0; k < order.size(); ++k) out.nodes[at[k]].bytes = notes[order[k]].references;
    out.close();
  }

  bool changed() const { return !order.empty() || replaced; }

  TreeBuilder out;
  std::vector<PageBlock> held;

private:
  const std::function<Document(std::string_view)>& read;
  bool emoji;
  bool replaced = false;  // an emoji was put in
  std::map<std::string_view, std::size_t> labels;
  std::vector<Note> notes;
  std::vector<std::size_t> order;  // note indexes by number

  void reference(std::size_t index) {
    Note& note = notes[index];
    if (note.number == 0) {
      order.push_back(index);
      note.number = static_cast<std::uint32_t>(order.size());
    }
    Node ref{};
    ref.kind = Kind::Span;
    ref.type = span::FootnoteRef;
    ref.number = note.number;
    ref.bytes = note.references++;
    ref.extent = 1;
    out.leaf(ref);
  }

  // The text of node from rest on, with its references; an inline note may end in a later
  // sibling, after which the scan goes on in that sibling's text.
  void scan(const Node* node, std::string_view rest, const Node*& next, const Node* end) {
    while (!rest.empty()) {
      const std::size_t ref = findReference(rest);
      const std::size_t inl = rest.find("^[");
      const std::size_t at = std::min(ref, inl);
      if (at == std::string_view::npos) break;
      if (at == ref) {
        const std::size_t close = rest.find(']', at);
        if (at > 0) plain(*node, rest.substr(0, at));
        reference(labels.find(rest.substr(at + 2, close - at - 2))->second);
        rest.remove_prefix(close + 1);
        continue;
      }
      if (inlineNote(node, rest, at, next, end)) continue;
      plain(*node, rest.substr(0, at + 1));
      rest.remove_prefix(at + 1);
    }
    if (!rest.empty()) plain(*node, rest);
  }

  // Text as it stands but for its emoji codes, which become their characters.
  void plain(const Node& from, std::string_view text) {
    const std::vector<EmojiPiece> pieces = emoji ? emojiPieces(text) : std::vector<EmojiPiece>();
    if (pieces.empty()) {
      out.leaf(textPiece(from, text));
      return;
    }
    replaced = true;
    for (const EmojiPiece& p : pieces) out.leaf(textPiece(from, p.text));
  }

  // A link the autolink rules made of an address in the text: its text is the address.
  static bool autolink(const Node& n) {
    if (!n.isSpan(span::A) || n.extent != 2 || !(&n + 1)->isText(text::Normal)) return false;
    return n.href().ends_with((&n + 1)->text());
  }

  // The first "[^label]" whose label names a note.
  std::size_t findReference(std::string_view text) const {
    for (std::size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 1)) {
      std::size_t i = at + 2;
      while (i < text.size() && text[i] != ']' && text[i] != ' ' && text[i] != '\n') ++i;
      if (i < text.size() && text[i] == ']' && i > at + 2 && labels.count(text.substr(at + 2, i - at - 2)) != 0) return at;
    }
    return std::string_view::npos;
  }

  // "^[" at `at` of rest: the note's text runs to the matching "]", in this text or in a
  // later sibling's. On success the text before it is written, the reference made, and
  // node, rest and next moved past the note.
  bool inlineNote(const Node*& node, std::string_view& rest, std::size_t at, const Node*& next, const Node* end) {
    int depth = 0;
    auto closing = [&depth](std::string_view t) -> std::size_t {
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '[') ++depth;
        if (t[i] == ']' && depth-- == 0) return i;
      }
      return std::string_view::npos;
    };
    std::vector<Node> body;
    const std::string_view inside = rest.substr(at + 2);
    if (const std::size_t close = closing(inside); close != std::string_view::npos) {
      if (close == 0) return false;
      body.push_back(textPiece(*node, inside.substr(0, close)));
      if (at > 0) plain(*node, rest.substr(0, at));
      addInline(std::move(body));
      rest.remove_prefix(at + 2 + close + 1);
      return true;
    }
    if (!inside.empty()) body.push_back(textPiece(*node, inside));
    for (const Node* s = next; s != end; s += s->extent) {
      if (s->isText(text::Normal)) {
        const std::string_view t = s->text();
        if (const std::size_t close = closing(t); close != std::string_view::npos) {
          if (close > 0) body.push_back(textPiece(*s, t.substr(0, close)));
          if (at > 0) plain(*node, rest.substr(0, at));
          addInline(std::move(body));
          node = s;
          rest = t.substr(close + 1);
          next = s + 1;
          return true;
        }
      }
      body.insert(body.end(), s, s + s->extent);
    }
    return false;
  }

  void addInline(std::vector<Node> body) {
    Note note;
    note.body = std::move(body);
    notes.push_back(std::move(note));
    reference(notes.size() - 1);
  }
};

}  // namespace

Document withNotes(Document document, const std::vector<FootnoteDefinition>& definitions,
                   const std::function<Document(std::string_view)>& read, bool emoji) {
  NoteWriter writer(definitions, read, emoji);
  const Node& root = document.root();
  if (root.extent < 2) return document;
  const Node& doc = *(&root + 1);
  writer.out.open(root);
  writer.out.open(doc);
  writer.copy(&doc + 1, &doc + doc.extent);
  if (!writer.changed()) return document;
  writer.section();
  writer.out.close();
  writer.out.close();
  const std::vector<Node>& nodes = writer.out.nodes;
  PageBlock block(nodes.size() * sizeof(Node));
  std::memcpy(block.data(), nodes.data(), nodes.size() * sizeof(Node));
  document.nodes = std::move(block);
  document.nodeCount = nodes.size();
  for (PageBlock& b : writer.held) document.held.push_back(std::move(b));
  return document;
}

}  // namespace md
