// The RTF reader's Office math: zones (\moMath, \moMathPara), objects, their arguments,
// properties and runs become a MathZone tree whose runs point into the text.
#include <algorithm>

#include "native/rtf_reader.h"
#include "native/rtf_reader_state.h"

namespace native::rtf {
namespace {

struct ObjectWord {
  std::string_view word;
  MathKind kind;
};

// The three script words share one kind; the roles of the argument nodes tell which scripts are
// there.
constexpr ObjectWord objectWords[] = {
    {"mf", MathKind::Fraction},       {"mrad", MathKind::Radical},     {"msSup", MathKind::Scripts},
    {"msSub", MathKind::Scripts},     {"msSubSup", MathKind::Scripts}, {"msPre", MathKind::PreScripts},
    {"md", MathKind::Delimiter},      {"mbar", MathKind::Bar},         {"macc", MathKind::Accent},
    {"mnary", MathKind::Nary},        {"mfunc", MathKind::Func},       {"mlimLow", MathKind::LimLow},
    {"mlimUpp", MathKind::LimUpp},    {"mgroupChr", MathKind::GroupChr}, {"mm", MathKind::Matrix},
    {"meqArr", MathKind::EqArray},    {"mbox", MathKind::Box},         {"mborderBox", MathKind::BorderBox},
    {"mphant", MathKind::Phantom}};

constexpr std::string_view argumentWords[] = {"me", "mnum", "mden", "mdeg", "msub", "msup", "mlim", "mfName"};

}  // namespace

// Nodes refer to each other by index because the vector may move when it grows. The parent must be
// a valid index; children keep document order.
std::int32_t Reader::addMathNode(MathNode node, std::int32_t parent) {
  auto& nodes = zone().nodes;
  const auto index = static_cast<std::int32_t>(nodes.size());
  nodes.push_back(std::move(node));
  nodes[static_cast<std::size_t>(parent)].children.push_back(static_cast<std::uint32_t>(index));
  return index;
}

bool Reader::mathWord(std::string_view word, bool first) {
  State& s = top();
  if (word == "moMathPara") {
    s.displayMath = true;
    return true;
  }
  if (word == "moMath") {
    // The word counts as handled but sets no hook, so closing an inner \moMath group does not end
    // the outer zone.
    if (s.dest != Dest::Text || zoneOpen) return true;  // zones do not nest
    MathZone z;
    z.start = z.end = static_cast<std::uint32_t>(out.text.size());
    z.display = s.displayMath;
    // Node 0 is the root and serves as the first argument, hence mathArg = 0 below.
    z.nodes.push_back(MathNode{});
    out.zones.push_back(std::move(z));
    zoneOpen = true;
    s.hook = Hook::Zone;
    s.mathArg = 0;
    s.mathObject = -1;
    s.mathRun = -1;
    s.mathDepth = 0;
    return true;
  }
  // Words without a leading "m", such as \b or \f, go on to the ordinary handlers, so character
  // formatting works inside a zone.
  if (!zoneOpen || word.size() < 2 || word[0] != 'm') return false;
  if (word == "mnor") {  // upright text for the rest of the enclosing run
    // Groups work on copies of the state, so a flag set only on the top would be lost when the
    // property group closes. Every open state of the same run is marked.
    for (State& st : stack)
      if (st.mathRun >= 0 && st.mathRun == s.mathRun) st.upright = true;
    return true;
  }
  if (s.dest == Dest::MathProperties) {
    // A matrix's column groups nest their count and justification: {\mmcs{\mmc{\mmcPr{\mcount 2}…}}}.
    const bool container = word == "mmcs" || word == "mmc" || word == "mmcPr";
    // In {\mfPr{\mtype lin}} the inner group becomes a value with the name "type" and the text
    // "lin", stored when that group closes.
    if (first && !container) {
      s.dest = Dest::MathValue;
      s.hook = Hook::MathValue;
      valueName = std::string(word.substr(1));
      value.clear();
    }
    return true;
  }
  if (s.dest != Dest::Text) return true;
  if (word == "mr") {
    // A fresh number per run lets nested groups recognise that they belong to the same run.
    s.mathRun = ++runSerial;
    s.upright = false;
    return true;
  }
  for (const ObjectWord& o : objectWords) {
    if (word != o.word) continue;
    // An object may only stand in an argument. Otherwise, or when nested too deeply, its whole
    // group is skipped.
    if (s.mathArg < 0 || s.mathDepth >= maxMathDepth) {
      s.dest = Dest::Skip;
      return true;
    }
    MathNode node;
    node.kind = o.kind;
    s.mathObject = addMathNode(std::move(node), s.mathArg);
    // Objects and arguments alternate: entering one clears the index of the other. {\mf{\mnum{\mr
    // a}}{\mden{\mr b}}} gives 1 fraction, 2 "num", 3 run, 4 "den", 5 run; closing a group brings
    // back its parent's indexes.
    s.mathArg = -1;
    ++s.mathDepth;
    return true;
  }
  if (word == "mmr") {  // a matrix row: an object of its own that holds the row's cells
    if (s.mathObject >= 0 && zone().nodes[static_cast<std::size_t>(s.mathObject)].kind == MathKind::Matrix) {
      MathNode row;
      row.kind = MathKind::MatrixRow;
      // The row replaces the matrix as current object within this group, so its \me cells attach
      // to the row.
      s.mathObject = addMathNode(std::move(row), s.mathObject);
    } else {
      s.dest = Dest::Skip;
    }
    return true;
  }
  if (std::find(std::begin(argumentWords), std::end(argumentWords), word) != std::end(argumentWords)) {
    if (s.mathObject < 0) {
      s.dest = Dest::Skip;
      return true;
    }
    MathNode arg;
    arg.role = std::string(word.substr(1));
    s.mathArg = addMathNode(std::move(arg), s.mathObject);
    s.mathObject = -1;
    return true;
  }
  if (word.ends_with("Pr")) s.dest = Dest::MathProperties;  // \mfPr, \mdPr, \mrPr, \mctrlPr ...
  return true;  // other math words change nothing shown
}

void Reader::mathText(std::u16string_view text) {
  State& s = top();
  if (s.mathArg < 0) return;  // text between an object's arguments
  std::u16string shown;
  for (char16_t c : text)
    if (c >= 0x20) shown += c;
  if (shown.empty()) return;
  auto& nodes = zone().nodes;
  const auto at = static_cast<std::uint32_t>(out.text.size());
  const bool extend = lastRunNode >= 0 && s.mathRun >= 0 && lastRunGroup == s.mathRun &&
                      lastRunArg == s.mathArg && nodes[static_cast<std::size_t>(lastRunNode)].end == at &&
                      nodes[static_cast<std::size_t>(lastRunNode)].upright == s.upright;
  if (!extend) {
    MathNode run;
    run.kind = MathKind::Run;
    run.start = run.end = at;
    run.upright = s.upright;
    lastRunNode = addMathNode(std::move(run), s.mathArg);
    lastRunGroup = s.mathRun;
    lastRunArg = s.mathArg;
  }
  CharFormat f = currentFormat();
  f.effects |= effect::math;
  appendChars(shown, f);
  zone().nodes[static_cast<std::size_t>(lastRunNode)].end = static_cast<std::uint32_t>(out.text.size());
}

void Reader::finishZone() {
  zoneOpen = false;
  // The index refers to the nodes of the zone that ends here and must not be used in the next one.
  lastRunNode = -1;
  MathZone& z = zone();
  z.end = static_cast<std::uint32_t>(out.text.size());
  if (z.end == z.start) out.zones.pop_back();  // nothing to show
}

// Runs while the value's group is still on the stack, so top() shows the object, argument or run
// that the value belongs to.
void Reader::finishMathValue() {
  const State& s = top();
  if (valueName == "sty" || valueName == "nor") {  // run properties: a plain style is upright
    if (valueName == "nor" || value == u"p")
      for (State& st : stack)
        if (st.mathRun >= 0 && st.mathRun == s.mathRun) st.upright = true;
    return;
  }
  if (s.mathObject < 0) {
    // An argument's own properties: its size (\margPr{\margSz -1}) sets it smaller.
    if (valueName == "argSz" && s.mathArg >= 0) {
      auto& arg = zone().nodes[static_cast<std::size_t>(s.mathArg)];
      if (arg.properties.size() < 16) arg.properties.emplace_back(valueName, value);
    }
    return;
  }
  auto& node = zone().nodes[static_cast<std::size_t>(s.mathObject)];
  if (node.properties.size() < 16) node.properties.emplace_back(valueName, value);
}

}  // namespace native::rtf
