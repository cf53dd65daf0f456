// Office math of a formula tree, written once for RTF and the Word file: one walk, the two
// spellings as hooks (office_spelling.h), and the walk's state handed down as a value.
#include <algorithm>
#include <string>
#include <vector>

#include "md/math/office_spelling.h"
#include "md/math/serialize.h"
#include "md/math/tree_rules.h"

namespace md::math {
namespace {

// Enough for most formulas, so the output grows at most a few times.
constexpr std::size_t kInitialCapacity = 512;

// Whether a big operator is written as an n-ary object (see BigOperator).
bool naryObject(const Expr& op) {
  const BigOperator* record = bigOperatorOf(op.text[0]);
  return record != nullptr && record->naryObject;
}

bool opens(const Expr* item) {
  return item && item->kind == Kind::Text && item->text.size() == 1 && (item->text[0] == u'(' || item->text[0] == u'[');
}
bool closes(const Expr* item) {
  return item && item->kind == Kind::Text && item->text.size() == 1 && (item->text[0] == u')' || item->text[0] == u']');
}

// Relations, binary operators and punctuation end an operator's argument before it starts.
bool endsOperand(const Expr& item) {
  if (item.kind != Kind::Text || item.upright || item.text.size() != 1) return false;
  static constexpr std::u16string_view stops = u"=<>,;:.+\u2212\u00B1\u2213\u00D7\u22C5\u2264\u2265\u2260\u2248\u2261"
                                               u"\u223C\u2192\u21D2\u21D4\u27F9\u27FA\u2208\u2282\u2286\u2223";
  return stops.find(item.text[0]) != std::u16string_view::npos;
}

bool blank(const Expr* item) { return item == nullptr || (item->kind == Kind::Row && item->children.empty()); }

// The arguments of the operators of one row: for each item, the end of the items after it that
// an operator there applies to. A bracket right after the operator takes everything up to its
// match; a relation, a binary operator, punctuation, another operator, a style switch or a tag
// gives no argument; anything else is the argument alone. Found when the first operator asks,
// brackets matched in one pass: a row without operators costs nothing more, a row of many
// operators no more than its length.
class Operands {
public:
  explicit Operands(const Expr& row) : row_(row) {}
  std::size_t endOf(std::size_t index) {
    if (ends_.empty()) find();
    return ends_[index];
  }

private:
  [[gnu::cold]] void find() {
    const std::size_t count = row_.children.size();
    std::vector<std::size_t> match(count, 0), open;
    for (std::size_t i = 0; i < count; ++i) {
      if (opens(slot(row_, i))) {
        open.push_back(i);
      } else if (closes(slot(row_, i)) && !open.empty()) {
        match[open.back()] = i + 1;
        open.pop_back();
      }
    }
    ends_.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      ends_[i] = i + 1;
      const Expr* next = slot(row_, i + 1);
      if (next == nullptr || switchOf(*next) || isTag(*next) || operatorText(*next) || endsOperand(*next)) continue;
      ends_[i] = opens(next) ? (match[i + 1] != 0 ? match[i + 1] : i + 1) : i + 2;
    }
  }

  const Expr& row_;
  std::vector<std::size_t> ends_;
};

// The walk recurses; a tree from the parser is at most about 130 levels deep, because every
// level opens a row or an atom and each of those nests at most 64 times.
template <typename Spelling>
class OfficeWalk {
public:
  OfficeWalk(Spelling spelling, std::string& out) : s_(spelling), out_(out) {}

  void formula(const Expr& root, bool display) {
    const Options options{display ? Setting::Display : Setting::Text, -1};
    if (const Expr* tag = display ? topTag(root) : nullptr) {
      tagged(root, *tag, options);
    } else {
      write(root, options);
    }
  }

private:
  void write(const Expr& node, const Options& o) {
    switch (node.kind) {
      case Kind::Text:
        s_.run(out_, node, o);
        return;
      case Kind::Fraction: {
        const Options parts = o.lowered(true);
        Spelling::open(out_, "f");
        if (node.text == u"nobar") {
          Spelling::open(out_, "fPr");
          Spelling::property(out_, "type", "noBar");
          Spelling::close(out_, "fPr");
        }
        part("num", node, 0, parts);
        part("den", node, 1, parts);
        Spelling::close(out_, "f");
        return;
      }
      case Kind::Radical:
        Spelling::open(out_, "rad");
        if (!slot(node, 1) || Spelling::kEmptyProperties) {
          Spelling::open(out_, "radPr");
          if (!slot(node, 1)) Spelling::property(out_, "degHide", Spelling::kOn);
          Spelling::close(out_, "radPr");
        }
        part("deg", node, 1, o);
        part("e", node, 0, o);
        Spelling::close(out_, "rad");
        return;
      case Kind::Scripts:
        if (const Expr* op = operatorText(node)) {  // an operator alone in its row: no argument
          Operands none(node);
          operatorItem(node, *op, node, 0, 0, none, o);
          return;
        }
        scripts(node, false, o);
        return;
      case Kind::Fence:
        fence(node, o);
        return;
      case Kind::Accent: {
        const AccentCommand& form = accentForm(node.text);
        if (form.barPosition) {
          Spelling::open(out_, "bar");
          Spelling::open(out_, "barPr");
          Spelling::property(out_, "pos", form.barPosition);
          Spelling::close(out_, "barPr");
          part("e", node, 0, o);
          Spelling::close(out_, "bar");
        } else {
          Spelling::open(out_, "acc");
          Spelling::open(out_, "accPr");
          Spelling::character(out_, "chr", std::u16string_view(&form.officeCharacter, 1));
          Spelling::close(out_, "accPr");
          part("e", node, 0, o);
          Spelling::close(out_, "acc");
        }
        return;
      }
      case Kind::Color: {  // its runs carry the colour
        const Options colored = o.colored(node);
        for (std::size_t i = 0; i < node.children.size(); ++i) writeSlot(node, i, colored);
        return;
      }
      case Kind::Table:
      case Kind::Over:
      case Kind::Group:
      case Kind::Enclose:
        construct(node, o);
        return;
      case Kind::Row:
        if (needsOffice(node)) {
          Operands operands(node);
          items(node, 0, node.children.size(), operands, o, nullptr);
          return;
        }
        [[fallthrough]];
      default:  // Row and any other kind
        for (std::size_t i = 0; i < node.children.size(); ++i) writeSlot(node, i, o);
        return;
    }
  }

  void writeSlot(const Expr& node, std::size_t index, const Options& o) {
    if (const Expr* child = slot(node, index)) write(*child, o);
  }

  // An argument holding one slot of the node: {\mnum … or <m:num>…</m:num>.
  void part(std::string_view name, const Expr& node, std::size_t index, const Options& o) {
    Spelling::argument(out_, name);
    writeSlot(node, index, o);
    Spelling::close(out_, name);
  }

  // A scripts object of the node's scripts over its base; sayBeside marks a big operator's or a
  // function name's scripts as set beside it, where the spelling can say so.
  void scripts(const Expr& item, bool sayBeside, const Options& o) {
    const char* name = scriptsName(item);
    Spelling::open(out_, name);
    if constexpr (Spelling::kScriptsPlace) {
      if (sayBeside) {
        Spelling::open(out_, std::string(name) + "Pr");
        Spelling::property(out_, "limLoc", "subSup");
        Spelling::close(out_, "");
      }
    }
    part("e", item, 0, o);
    const Options inner = o.lowered(false);
    if (slot(item, 1)) part("sub", item, 1, inner);
    if (slot(item, 2)) part("sup", item, 2, inner);
    Spelling::close(out_, name);
  }

  void fence(const Expr& node, const Options& o) {
    const Expr* middle = middleOf(node);
    Spelling::open(out_, "d");
    Spelling::open(out_, "dPr");
    Spelling::character(out_, "begChr", node.text);
    if (middle) Spelling::character(out_, "sepChr", middle->text);
    Spelling::character(out_, "endChr", node.extra);
    Spelling::close(out_, "dPr");
    if (middle == nullptr) {
      part("e", node, 0, o);
    } else {  // the parts between the \middle delimiters
      middleParts(node, [&](const Expr& body, std::size_t first, std::size_t end) {
        Spelling::argument(out_, "e");
        for (std::size_t i = first; i < end; ++i) writeSlot(body, i, o);
        Spelling::close(out_, "e");
      });
    }
    Spelling::close(out_, "d");
  }

  // The constructs beyond the first subset, out of line so that the walk over the common kinds
  // stays small.
  [[gnu::noinline]] void construct(const Expr& node, const Options& o) {
    switch (node.kind) {
      case Kind::Table:
        table(node, o);
        return;
      case Kind::Over: {
        const char* name = node.text == u"under" ? "limLow" : "limUpp";
        Spelling::open(out_, name);
        part("e", node, 0, o);
        part("lim", node, 1, o);
        Spelling::close(out_, name);
        return;
      }
      case Kind::Group: {
        const GroupCommand& form = groupForm(node.text);
        Spelling::open(out_, "groupChr");
        Spelling::open(out_, "groupChrPr");
        Spelling::character(out_, "chr", std::u16string_view(&form.character, 1));
        Spelling::property(out_, "pos", form.above ? "top" : "bot");
        Spelling::property(out_, "vertJc", form.above ? "bot" : "top");
        Spelling::close(out_, "groupChrPr");
        part("e", node, 0, o);
        Spelling::close(out_, "groupChr");
        return;
      }
      case Kind::Enclose: {
        const EncloseCommand& form = encloseForm(node.text);
        if (!form.officeBox) {
          Spelling::open(out_, "phant");
          Spelling::open(out_, "phantPr");
          Spelling::property(out_, "show", Spelling::kOff);
          Spelling::close(out_, "phantPr");
          part("e", node, 0, o);
          Spelling::close(out_, "phant");
          return;
        }
        Spelling::open(out_, "borderBox");
        if (*form.officeBox) {
          Spelling::open(out_, "borderBoxPr");
          for (std::string_view names = form.officeBox; !names.empty();) {
            const std::size_t end = std::min(names.find(' '), names.size());
            Spelling::property(out_, names.substr(0, end), Spelling::kOn);
            names.remove_prefix(std::min(end + 1, names.size()));
          }
          Spelling::close(out_, "borderBoxPr");
        }
        part("e", node, 0, o);
        Spelling::close(out_, "borderBox");
        return;
      }
      default:
        return;
    }
  }

  void table(const Expr& node, const Options& o) {
    if (smallMatrix(node, o)) return;
    if (equations(node)) {
      Spelling::open(out_, "eqArr");
      for (const auto& line : node.children) {
        if (!line || line->children.empty()) continue;
        Spelling::argument(out_, "e");
        for (std::size_t c = 0; c < line->children.size(); ++c) {
          if (c > 0) out_ += Spelling::kAlignment;
          equationCell(*line, c, o);
        }
        Spelling::close(out_, "e");
      }
      Spelling::close(out_, "eqArr");
      return;
    }
    const TableRules rules = tableRules(node);
    if (!rules.any) {
      matrix(node, 0, columnCount(node), false, o);
      return;
    }
    // Office math matrices have no rules of their own. The columns between two vertical rules
    // become matrices of their own in one delimiter object whose separators and ends are the
    // rules (they stretch over the whole height); rules above and below the whole are bars.
    const auto groups = ruledColumnGroups(node, rules);
    if (rules.bottom) openBar("bot");
    if (rules.top) openBar("top");
    if (groups.empty()) {
      matrix(node, 0, columnCount(node), true, o);
    } else {
      Spelling::open(out_, "d");
      Spelling::open(out_, "dPr");
      Spelling::property(out_, "begChr", rules.columns.front() ? "|" : "");
      Spelling::property(out_, "sepChr", "|");
      Spelling::property(out_, "endChr", rules.columns.back() ? "|" : "");
      Spelling::close(out_, "dPr");
      for (const auto& [first, end] : groups) {
        Spelling::argument(out_, "e");
        matrix(node, first, end, true, o);
        Spelling::close(out_, "e");
      }
      Spelling::close(out_, "d");
    }
    if (rules.top) closeBar();
    if (rules.bottom) closeBar();
  }

  void openBar(std::string_view position) {
    Spelling::open(out_, "bar");
    Spelling::open(out_, "barPr");
    Spelling::property(out_, "pos", position);
    Spelling::close(out_, "barPr");
    Spelling::argument(out_, "e");
  }
  void closeBar() {
    Spelling::close(out_, "e");
    Spelling::close(out_, "bar");
  }

  // The columns [first, end) of an array as one matrix. In a ruled array, a rule above a line
  // other than the first frames the top of each of its cells, the closest a matrix comes to a
  // rule across it; in any other, an empty cell holds the spelling's empty argument.
  void matrix(const Expr& table, std::size_t first, std::size_t end, bool ruled, const Options& o) {
    Spelling::open(out_, "m");
    Spelling::open(out_, "mPr");
    Spelling::property(out_, "plcHide", Spelling::kOn);
    Spelling::open(out_, "mcs");
    columnRuns(table, first, end, [&](std::size_t count, const char* word) {
      Spelling::open(out_, "mc");
      Spelling::open(out_, "mcPr");
      Spelling::property(out_, "count", std::to_string(count));
      Spelling::property(out_, "mcJc", word);
      Spelling::close(out_, "mcPr");
      Spelling::close(out_, "mc");
    });
    Spelling::close(out_, "mcs");
    Spelling::close(out_, "mPr");
    bool firstLine = true;
    for (const auto& line : table.children) {
      if (!line || line->children.empty()) continue;
      const bool ruledAbove = ruled && !firstLine && line->text == u"hline";
      firstLine = false;
      Spelling::open(out_, "mr");
      for (std::size_t c = first; c < end; ++c) {
        Spelling::argument(out_, "e");
        if (!ruled && blank(slot(*line, c))) {
          out_ += Spelling::kEmptyArgument;
        } else if (ruledAbove && slot(*line, c) != nullptr) {
          Spelling::open(out_, "borderBox");
          Spelling::open(out_, "borderBoxPr");
          for (const char* side : {"hideBot", "hideLeft", "hideRight"}) Spelling::property(out_, side, Spelling::kOn);
          Spelling::close(out_, "borderBoxPr");
          part("e", *line, c, o);
          Spelling::close(out_, "borderBox");
        } else {
          writeSlot(*line, c, o);
        }
        Spelling::close(out_, "e");
      }
      Spelling::close(out_, "mr");
    }
    Spelling::close(out_, "m");
  }

  // A small matrix where the setting is not already a script's: the matrix in a box of a
  // smaller size, set in the script style. False where it needs no box.
  bool smallMatrix(const Expr& table, const Options& o) {
    if (table.text != u"smallmatrix" || sizeStep(o.setting) != 0) return false;
    openBox("-1");
    write(table, o.in(Setting::Script));  // the script setting keeps it from boxing again
    closeBox();
    return true;
  }

  void openBox(std::string_view size) {
    Spelling::open(out_, "box");
    Spelling::argument(out_, "e");
    Spelling::open(out_, "argPr");
    Spelling::property(out_, "argSz", size);
    Spelling::close(out_, "argPr");
  }
  void closeBox() {
    Spelling::close(out_, "e");
    Spelling::close(out_, "box");
  }

  // A display formula with a tag: an equation array whose "#" sets what follows it at the
  // right margin, as Word numbers equations.
  [[gnu::cold]] void tagged(const Expr& root, const Expr& tag, const Options& o) {
    Spelling::open(out_, "eqArr");
    Spelling::argument(out_, "e");
    if (&root != &tag) {
      Operands operands(root);
      items(root, 0, root.children.size(), operands, o, &tag);
    }
    Spelling::mark(out_, '#');
    writeSlot(tag, 1, o);
    Spelling::close(out_, "e");
    Spelling::close(out_, "eqArr");
  }

  // A cell of an equation array; in a display formula a \tag in it goes to the right margin
  // after a "#", as Word numbers the lines of an equation array.
  void equationCell(const Expr& line, std::size_t index, const Options& o) {
    const Expr* cell = slot(line, index);
    const Expr* tag = cell != nullptr && o.setting == Setting::Display ? topTag(*cell) : nullptr;
    if (tag == nullptr) {
      writeSlot(line, index, o);
      return;
    }
    if (cell != tag) {
      Operands operands(*cell);
      items(*cell, 0, cell->children.size(), operands, o, tag);
    }
    Spelling::mark(out_, '#');
    writeSlot(*tag, 1, o);
  }

  // The items [begin, end) of a row, leaving out leftOut: style switches set the style of the
  // items after them (a script style in a box of a smaller size), operators take their argument.
  void items(const Expr& row, std::size_t begin, std::size_t end, Operands& operands, Options o, const Expr* leftOut) {
    bool boxed = false;
    for (std::size_t i = begin; i < end; ++i) {
      const Expr* item = slot(row, i);
      if (item == nullptr || item == leftOut) continue;
      if (const std::optional<Setting> to = switchOf(*item)) {
        if (boxed) closeBox();
        o.setting = *to;
        boxed = sizeStep(*to) != 0;
        if (boxed) openBox(std::to_string(sizeStep(*to)));
        continue;
      }
      if (const Expr* op = operatorText(*item)) {
        const std::size_t last = std::min(operands.endOf(i), end);
        operatorItem(*item, *op, row, i + 1, last, operands, o);
        i = last - 1;
        continue;
      }
      write(*item, o);
    }
    if (boxed) closeBox();
  }

  // A big operator as an n-ary object, a function name as a function object, both taking the
  // items [begin, end) of their row as their argument; a big operator without an n-ary form in
  // LibreOffice as its character with limit or script objects, its argument following it.
  [[gnu::cold]] void operatorItem(const Expr& item, const Expr& op, const Expr& row, std::size_t begin, std::size_t end,
                                  Operands& operands, const Options& o) {
    const bool scripted = item.kind == Kind::Scripts;
    const bool below = limitsBelow(item, op, o.setting);
    if (op.extra == kOperatorMark && !naryObject(op)) {
      operatorName(item, op, scripted, below, o);
      if (begin != end) items(row, begin, end, operands, o, nullptr);
      return;
    }
    if (op.extra == kOperatorMark) {
      const Expr* sub = scripted ? slot(item, 1) : nullptr;
      const Expr* sup = scripted ? slot(item, 2) : nullptr;
      Spelling::open(out_, "nary");
      Spelling::open(out_, "naryPr");
      Spelling::character(out_, "chr", op.text);
      Spelling::property(out_, "limLoc", below ? "undOvr" : "subSup");
      if (!sub) Spelling::property(out_, "subHide", Spelling::kOn);
      if (!sup) Spelling::property(out_, "supHide", Spelling::kOn);
      Spelling::close(out_, "naryPr");
      const Options inner = o.lowered(false);
      part("sub", item, 1, inner);
      part("sup", item, 2, inner);
      operand(row, begin, end, operands, o);
      Spelling::close(out_, "nary");
      return;
    }
    Spelling::open(out_, "func");
    Spelling::argument(out_, "fName");
    operatorName(item, op, scripted, below, o);
    Spelling::close(out_, "fName");
    operand(row, begin, end, operands, o);
    Spelling::close(out_, "func");
  }

  void operand(const Expr& row, std::size_t begin, std::size_t end, Operands& operands, const Options& o) {
    Spelling::argument(out_, "e");
    if (begin == end) {
      out_ += Spelling::kEmptyArgument;
    } else {
      items(row, begin, end, operands, o, nullptr);
    }
    Spelling::close(out_, "e");
  }

  // The operator or name itself: bare, with its limits under and over, or with scripts beside it.
  [[gnu::cold]] void operatorName(const Expr& item, const Expr& op, bool scripted, bool below, const Options& o) {
    if (!scripted) {
      write(op, o);
    } else if (below) {
      limits(item, op, o);
    } else {
      scripts(item, true, o);
    }
  }

  // The operator's character or name with its limits under and over it.
  void limits(const Expr& item, const Expr& op, const Options& o) {
    const Expr* sub = slot(item, 1);
    const Expr* sup = slot(item, 2);
    if (sub) {
      Spelling::open(out_, "limLow");
      Spelling::argument(out_, "e");
    }
    if (sup) {
      Spelling::open(out_, "limUpp");
      Spelling::argument(out_, "e");
    }
    write(op, o);
    const Options inner = o.lowered(false);
    for (const auto& [limit, name] : {std::pair{sup, "limUpp"}, std::pair{sub, "limLow"}}) {
      if (limit == nullptr) continue;
      Spelling::close(out_, "e");
      Spelling::argument(out_, "lim");
      write(*limit, inner);
      Spelling::close(out_, "lim");
      Spelling::close(out_, name);
    }
  }

  Spelling s_;
  std::string& out_;
};

template <typename Spelling>
std::string officeMath(Spelling spelling, const Expr& expr, bool display) {
  std::string out;
  out.reserve(kInitialCapacity);
  OfficeWalk<Spelling>(spelling, out).formula(expr, display);
  return out;
}

}  // namespace

std::string rtf(const Expr& expr) { return rtf(expr, false); }

std::string rtf(const Expr& expr, bool display) { return rtf(expr, display, nullptr); }

std::string rtf(const Expr& expr, bool display, RtfColors* colors) {
  return officeMath(RtfSpelling{colors}, expr, display);
}

std::string omml(const Expr& expr) { return omml(expr, false); }

std::string omml(const Expr& expr, bool display) { return officeMath(OmmlSpelling{}, expr, display); }

}  // namespace md::math
