#include "md/math/parser.h"

#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "md/math/accents.h"
#include "md/math/classify.h"
#include "base/utf.h"

namespace md::math {
namespace {

// Limits, all inclusive. They bound the work done for one formula whatever its input.
constexpr std::size_t kMaxLength = 32768;  // UTF-16 code units
constexpr std::uint32_t kMaxDepth = 64;    // nested rows, and separately nested atoms
constexpr std::uint32_t kMaxNodes = 4096;  // nodes created, including discarded rows

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Lowers a depth counter when the call that raised it is left, normally or by an exception.
class DepthGuard {
public:
  explicit DepthGuard(std::uint32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

private:
  std::uint32_t& depth_;
};

// What a command does, for the fixed command names; all other names are looked up in the
// symbol table.
enum class Command {
  Unknown,
  Fraction,
  Binomial,
  Root,
  Left,
  RawText,
  Style,
  Alphabet,
  Accent,
  Function,
  // Below: consulted after the symbol table.
  ThinSpace,
  Quad,
  Qquad,
  Nothing,
  Escaped,
};

const std::map<std::u16string_view, Command, std::less<>>& commands() {
  static const std::map<std::u16string_view, Command, std::less<>> table = [] {
    std::map<std::u16string_view, Command, std::less<>> names;
    const auto add = [&](Command action, std::initializer_list<std::u16string_view> list) {
      for (const std::u16string_view name : list) names.emplace(name, action);
    };
    add(Command::Fraction, {u"frac", u"dfrac", u"tfrac"});
    add(Command::Binomial, {u"binom"});
    add(Command::Root, {u"sqrt"});
    add(Command::Left, {u"left"});
    add(Command::RawText, {u"text", u"textrm", u"operatorname"});
    add(Command::Style, {u"mathrm", u"mathbf", u"mathit", u"mathsf", u"mathtt"});
    add(Command::Alphabet, {u"mathbb", u"mathcal"});
    for (const AccentCommand& accent : kAccents) {
      for (const std::u16string_view name : accent.names) {
        if (!name.empty()) names.emplace(name, Command::Accent);
      }
    }
    add(Command::Function, {u"sin", u"cos", u"tan", u"cot", u"sec", u"csc", u"arcsin", u"arccos", u"arctan",
                            u"sinh", u"cosh", u"tanh", u"log", u"ln", u"exp", u"lim", u"min", u"max", u"det",
                            u"gcd"});
    add(Command::ThinSpace, {u",", u":", u";", u" "});
    add(Command::Quad, {u"quad"});
    add(Command::Qquad, {u"qquad"});
    add(Command::Nothing, {u"!", u"displaystyle", u"textstyle", u"limits", u"nolimits"});
    add(Command::Escaped, {u"{", u"}", u"%", u"$", u"#", u"_", u"&", u"|"});
    return names;
  }();
  return table;
}

char16_t doubleStruck(char16_t c) {
  switch (c) {
    case u'C': return 0x2102;
    case u'H': return 0x210D;
    case u'N': return 0x2115;
    case u'P': return 0x2119;
    case u'Q': return 0x211A;
    case u'R': return 0x211D;
    case u'Z': return 0x2124;
    default: return 0;
  }
}

}  // namespace

Parser::Parser(std::string_view formula) : text(base::toUtf16(formula)) {
  if (text.size() > kMaxLength) fail("Fórmula demasiado larga");
  if (text.size() >= 2 && text.front() == u'`' && text.back() == u'`') {
    text.pop_back();
    text.erase(0, 1);
  }
}

std::unique_ptr<Expr> Parser::parse() {
  auto result = row(0, false);
  if (pos != text.size()) fail("Fórmula sin cerrar");
  return result;
}

void Parser::skipSpace() {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
}

void Parser::countNode() {
  if (++nodeCount > kMaxNodes) fail("Fórmula demasiado compleja");
}

std::unique_ptr<Expr> Parser::make(Kind kind, std::u16string_view nodeText) {
  countNode();
  // Default-initialised, not value-initialised: no zero fill before the member initialisers.
  std::unique_ptr<Expr> node(new Expr);
  node->kind = kind;
  node->text = nodeText;
  if (kind == Kind::Text && alphabetDepth > 0) alphabetTexts.push_back(node.get());
  return node;
}

// \mathbb maps the letters that have a double-struck form; \mathcal has no alphabet at all.
// The texts of the argument are those made since `first`, collected as they were made.
void Parser::applyAlphabet(std::size_t first, std::u16string_view alphabet) {
  Expr* kept = nullptr;
  for (std::size_t i = first; i < alphabetTexts.size(); ++i) {
    Expr& node = *alphabetTexts[i];
    if (alphabet != u"mathbb") fail("Alfabeto no compatible");
    for (char16_t& c : node.text) {
      const char16_t mapped = doubleStruck(c);
      if (mapped == 0) fail("Alfabeto no compatible");
      c = mapped;
    }
    if (!kept || !node.text.empty()) kept = &node;
  }
  // An enclosing alphabet command fails on any text left non-empty (no double-struck letter
  // maps again) and passes over empty ones, so one text stands for all of them: nested
  // commands then cost no more than one.
  alphabetTexts.resize(first);
  if (kept) alphabetTexts.push_back(kept);
}

// True when the command `name` (backslash included) starts at pos as a whole word:
// "\right" matches in "\right)" but not in "\rightarrow".
bool Parser::commandAt(std::u16string_view name) const {
  if (pos >= text.size() || text[pos] != u'\\') return false;
  if (!std::u16string_view(text).substr(pos).starts_with(name)) return false;
  const std::size_t end = pos + name.size();
  return end >= text.size() || !isLetter(text[end]);
}

std::unique_ptr<Expr> Parser::row(char16_t stop, bool stopAtRight) {
  const DepthGuard guard(rowDepth);
  if (rowDepth > kMaxDepth) fail("Demasiados niveles en la fórmula");
  // The row counts as a node from here on, even when its only item replaces it. Its items
  // wait on the shared stack, so a row that is replaced is never allocated.
  countNode();
  skipSpace();
  const std::size_t first = pending.size();
  while (pos < text.size()) {
    if (stop != 0 && text[pos] == stop) break;
    if (stopAtRight && commandAt(u"\\right")) break;
    pending.push_back(scripted());
    skipSpace();
  }
  if (pending.size() - first == 1) {
    auto only = std::move(pending.back());
    pending.pop_back();
    return only;
  }
  // Default-initialised, not value-initialised: no zero fill before the member initialisers.
  std::unique_ptr<Expr> node(new Expr);
  node->kind = Kind::Row;
  node->children.assign(std::make_move_iterator(pending.begin() + static_cast<std::ptrdiff_t>(first)),
                        std::make_move_iterator(pending.end()));
  pending.resize(first);
  return node;
}

std::unique_ptr<Expr> Parser::scripted() {
  auto base = atom();
  skipSpace();
  // \limits and \nolimits are accepted and change nothing.
  while (true) {
    if (commandAt(u"\\limits")) {
      pos += 7;
    } else if (commandAt(u"\\nolimits")) {
      pos += 9;
    } else {
      break;
    }
    skipSpace();
  }
  std::unique_ptr<Expr> subscript;
  std::unique_ptr<Expr> superscript;
  while (pos < text.size() && (text[pos] == u'^' || text[pos] == u'_')) {
    const bool super = text[pos] == u'^';
    ++pos;
    auto arg = argument();
    std::unique_ptr<Expr>& slot = super ? superscript : subscript;
    if (slot) fail(super ? "Exponente duplicado" : "Subíndice duplicado");
    slot = std::move(arg);
    skipSpace();
  }
  if (!subscript && !superscript) return base;
  auto node = make(Kind::Scripts, {});
  node->children.reserve(3);
  node->children.push_back(std::move(base));
  node->children.push_back(std::move(subscript));
  node->children.push_back(std::move(superscript));
  return node;
}

std::unique_ptr<Expr> Parser::argument() {
  skipSpace();
  if (pos >= text.size()) fail("Falta un argumento en la fórmula");
  if (text[pos] != u'{') return atom();
  ++pos;
  auto node = row(u'}', false);
  if (pos >= text.size() || text[pos] != u'}') fail("Falta cerrar una llave");
  ++pos;
  return node;
}

std::unique_ptr<Expr> Parser::atom() {
  const DepthGuard guard(atomDepth);
  if (atomDepth > kMaxDepth) fail("Fórmula demasiado anidada");
  skipSpace();
  if (pos >= text.size()) fail("Falta un argumento");
  const char16_t c = text[pos];
  if (c == u'{') return argument();
  std::unique_ptr<Expr> node;
  if (c == u'\\') {
    node = command(commandName());
  } else if (c == u'^' || c == u'_' || c == u'}') {
    ++pos;
    fail("Sintaxis de fórmula incompleta");
  } else if (c == u'-') {  // a hyphen in math is a minus sign
    ++pos;
    node = make(Kind::Text, u"\u2212");
  } else {
    node = make(Kind::Text, takeCharacter());
  }
  // Every text is made here, so this is where a font command around it takes effect.
  if (!style.empty() && node->kind == Kind::Text) {
    node->extra = style;
    node->upright = style != u"mathit";
  }
  return node;
}

// One character: a single code unit, or both halves of a surrogate pair, which are never split.
std::u16string_view Parser::takeCharacter() {
  const std::size_t start = pos;
  const bool pair = pos + 1 < text.size() && text[pos] >= 0xD800 && text[pos] <= 0xDBFF &&
                    text[pos + 1] >= 0xDC00 && text[pos + 1] <= 0xDFFF;
  pos += pair ? 2 : 1;
  return std::u16string_view(text).substr(start, pos - start);
}

std::u16string_view Parser::commandName() {
  ++pos;  // the backslash
  const std::size_t start = pos;
  while (pos < text.size() && isLetter(text[pos])) ++pos;
  if (pos > start) return std::u16string_view(text).substr(start, pos - start);
  if (pos < text.size()) return takeCharacter();
  return {};
}

std::unique_ptr<Expr> Parser::command(std::u16string_view name) {
  const auto& fixed = commands();
  const auto found = fixed.find(name);
  const Command action = found == fixed.end() ? Command::Unknown : found->second;
  switch (action) {
    case Command::Fraction: {
      auto node = make(Kind::Fraction, {});
      node->children.reserve(2);
      node->children.push_back(argument());
      node->children.push_back(argument());
      return node;
    }
    case Command::Binomial: {
      auto inner = make(Kind::Fraction, u"nobar");
      inner->children.reserve(2);
      inner->children.push_back(argument());
      inner->children.push_back(argument());
      auto node = make(Kind::Fence, u"(");
      node->extra = u")";
      node->children.push_back(std::move(inner));
      return node;
    }
    case Command::Root: {
      auto node = make(Kind::Radical, {});
      skipSpace();
      std::unique_ptr<Expr> index;
      if (pos < text.size() && text[pos] == u'[') {
        ++pos;
        index = row(u']', false);
        if (pos >= text.size() || text[pos] != u']') fail("Raíz sin cerrar");
        ++pos;
      }
      node->children.reserve(2);
      node->children.push_back(argument());
      node->children.push_back(std::move(index));
      return node;
    }
    case Command::Left: {
      auto node = make(Kind::Fence, delimiter());
      node->children.push_back(row(0, true));
      skipSpace();
      if (!commandAt(u"\\right")) fail("Falta \\right");
      pos += 6;
      node->extra = delimiter();
      return node;
    }
    case Command::RawText: {
      auto node = make(Kind::Text, rawText());
      node->upright = true;
      return node;
    }
    case Command::Style: {
      // The outermost font command styles every text made inside its argument, including
      // function names and \text; inner font commands are overridden.
      const std::u16string_view outer = style;
      if (outer.empty()) style = name;
      auto node = argument();
      style = outer;
      return node;
    }
    case Command::Alphabet: {
      const std::size_t first = alphabetTexts.size();
      ++alphabetDepth;
      auto node = argument();
      --alphabetDepth;
      applyAlphabet(first, name);
      return node;
    }
    case Command::Accent: {
      auto node = make(Kind::Accent, name);
      node->children.push_back(argument());
      return node;
    }
    case Command::Function: {
      auto node = make(Kind::Text, name);
      node->upright = true;
      return node;
    }
    default:
      break;
  }
  // The symbol table comes after the names above and before the ones below.
  const auto& table = symbols();
  if (const auto symbol = table.find(name); symbol != table.end()) return make(Kind::Text, symbol->second);
  switch (action) {
    case Command::ThinSpace: return make(Kind::Text, u"\u2009");
    case Command::Quad: return make(Kind::Text, u"\u2003");
    case Command::Qquad: return make(Kind::Text, u"\u2003\u2003");
    case Command::Nothing: return make(Kind::Row, {});
    case Command::Escaped: return make(Kind::Text, name);
    default: throw std::runtime_error("Comando LaTeX no compatible: " + base::toUtf8(name));
  }
}

// The contents of \text{…}: kept as written, with nested braces balanced and a backslash
// taking the next code unit literally.
std::u16string Parser::rawText() {
  skipSpace();
  if (pos >= text.size() || text[pos] != u'{') fail("Texto sin llaves");
  ++pos;
  int depth = 1;
  std::u16string raw;
  while (pos < text.size() && depth != 0) {
    const char16_t c = text[pos++];
    if (c == u'}') {
      if (--depth != 0) raw.push_back(c);
    } else if (c == u'{') {
      ++depth;
      raw.push_back(c);
    } else if (c == u'\\' && pos < text.size()) {
      raw.push_back(text[pos++]);
    } else {
      raw.push_back(c);
    }
  }
  if (depth != 0) fail("Texto sin cerrar");
  return raw;
}

std::u16string Parser::delimiter() {
  skipSpace();
  if (pos >= text.size()) fail("Falta un delimitador");
  if (text[pos] != u'\\') {
    const std::u16string_view c = takeCharacter();
    return c == u"." ? std::u16string() : std::u16string(c);
  }
  const std::u16string_view name = commandName();
  const auto& table = symbols();
  if (const auto found = table.find(name); found != table.end()) return found->second;
  if (name == u"{" || name == u"}" || name == u"|") return std::u16string(name);
  fail("Delimitador desconocido");
}

}  // namespace md::math
