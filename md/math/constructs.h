// The constructs of everyday LaTeX beyond fractions, roots, scripts, fences and accents: each
// one record with the names the parser accepts and the forms the serializers write, kept
// together so that reading and writing cannot drift apart (accents.h does the same for accents).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace md::math {

// An environment, \begin{name} … \end{name}: lines by \\, cells by &.
struct Environment {
  std::u16string_view name;
  char16_t open, close;         // the fence drawn around it; 0 for none, close 0 and open set for one side
  std::u16string_view columns;  // the alignment letters, repeated over the columns; empty: read them (array)
  bool equations;               // written as an equation array aligned at & rather than a matrix
};

inline constexpr Environment kEnvironments[] = {
    {u"matrix", 0, 0, u"c", false},        {u"pmatrix", u'(', u')', u"c", false},
    {u"bmatrix", u'[', u']', u"c", false}, {u"Bmatrix", u'{', u'}', u"c", false},
    {u"vmatrix", u'|', u'|', u"c", false}, {u"Vmatrix", 0x2016, 0x2016, u"c", false},
    {u"smallmatrix", 0, 0, u"c", false},   {u"cases", u'{', 0, u"l", false},
    {u"dcases", u'{', 0, u"l", false},     {u"rcases", 0, u'}', u"l", false},
    {u"array", 0, 0, {}, false},           {u"subarray", 0, 0, {}, false},
    {u"aligned", 0, 0, u"rl", true},       {u"align", 0, 0, u"rl", true},
    {u"align*", 0, 0, u"rl", true},        {u"alignat", 0, 0, u"rl", true},
    {u"alignat*", 0, 0, u"rl", true},      {u"alignedat", 0, 0, u"rl", true},
    {u"split", 0, 0, u"rl", true},         {u"gather", 0, 0, u"c", true},
    {u"gather*", 0, 0, u"c", true},        {u"gathered", 0, 0, u"c", true},
    {u"equation", 0, 0, u"c", true},       {u"equation*", 0, 0, u"c", true},
    {u"multline", 0, 0, u"c", true},       {u"multline*", 0, 0, u"c", true},
};

inline const Environment* findEnvironment(std::u16string_view name) {
  for (const Environment& environment : kEnvironments)
    if (environment.name == name) return &environment;
  return nullptr;
}

// A brace or an arrow stretched over or under its body: Office math's group character.
struct GroupCommand {
  std::u16string_view name;
  char16_t character;
  bool above;
};

inline constexpr GroupCommand kGroups[] = {
    {u"overbrace", 0x23DE, true},           {u"underbrace", 0x23DF, false},
    {u"overrightarrow", 0x2192, true},      {u"overleftarrow", 0x2190, true},
    {u"overleftrightarrow", 0x2194, true},  {u"underrightarrow", 0x2192, false},
    {u"underleftarrow", 0x2190, false},     {u"underleftrightarrow", 0x2194, false},
};

inline const GroupCommand* findGroup(std::u16string_view name) {
  for (const GroupCommand& group : kGroups)
    if (group.name == name) return &group;
  return nullptr;
}

// A frame, a strike or an invisible box around the body.
struct EncloseCommand {
  std::u16string_view name;
  const char* mathmlNotation;  // menclose's notation; null: mphantom
  const char* officeBox;       // the border-box properties Office math sets on, separated by spaces; null: a phantom
};

inline constexpr EncloseCommand kEnclosures[] = {
    {u"boxed", "box", ""},
    {u"fbox", "box", ""},
    {u"cancel", "updiagonalstrike", "hideTop hideBot hideLeft hideRight strikeBLTR"},
    {u"bcancel", "downdiagonalstrike", "hideTop hideBot hideLeft hideRight strikeTLBR"},
    {u"xcancel", "updiagonalstrike downdiagonalstrike", "hideTop hideBot hideLeft hideRight strikeBLTR strikeTLBR"},
    {u"phantom", nullptr, nullptr},
};

inline const EncloseCommand* findEnclosure(std::u16string_view name) {
  for (const EncloseCommand& enclosure : kEnclosures)
    if (enclosure.name == name) return &enclosure;
  return nullptr;
}

// A big operator beyond the first subset (the sum, product and integrals of the subset stay
// plain characters with scripts), with its limits under and over it in display style, beside
// it in text style or after \nolimits; integrals keep them beside unless \limits asks
// otherwise. Office math writes it as an n-ary object where LibreOffice reads that object for
// its character (it knows only the sums, products and integrals, and takes any other for a
// syntax error), and otherwise as the character with limit or script objects.
struct BigOperator {
  std::u16string_view name;
  char16_t character;
  bool integral;
  bool naryObject;
};

inline constexpr BigOperator kBigOperators[] = {
    {u"bigcup", 0x22C3, false, false},   {u"bigcap", 0x22C2, false, false},  {u"bigoplus", 0x2A01, false, false},
    {u"bigotimes", 0x2A02, false, false}, {u"bigodot", 0x2A00, false, false}, {u"biguplus", 0x2A04, false, false},
    {u"bigsqcup", 0x2A06, false, false}, {u"bigvee", 0x22C1, false, false},  {u"bigwedge", 0x22C0, false, false},
    {u"coprod", 0x2210, false, true},    {u"oiint", 0x222F, true, true},     {u"oiiint", 0x2230, true, true},
    {u"iiiint", 0x2A0C, true, false},
};

inline const BigOperator* findBigOperator(std::u16string_view name) {
  for (const BigOperator& op : kBigOperators)
    if (op.name == name) return &op;
  return nullptr;
}

inline const BigOperator* bigOperatorOf(char16_t c) {
  for (const BigOperator& op : kBigOperators)
    if (op.character == c) return &op;
  return nullptr;
}

inline bool integralOperator(char16_t c) {
  const BigOperator* op = bigOperatorOf(c);
  return op != nullptr && op->integral;
}

// A function name beyond the first subset: Office math's function object, the name upright and
// what follows it as its argument. Names with limits take their subscript under them in
// display style, as \lim does.
struct FunctionName {
  std::u16string_view name;
  std::u16string_view text;
  bool limits;
};

inline constexpr FunctionName kFunctionNames[] = {
    {u"arg", u"arg", false},  {u"deg", u"deg", false},  {u"dim", u"dim", false},
    {u"hom", u"hom", false},  {u"ker", u"ker", false},  {u"lg", u"lg", false},
    {u"coth", u"coth", false}, {u"Pr", u"Pr", true},    {u"inf", u"inf", true},
    {u"sup", u"sup", true},   {u"limsup", u"lim\u2009sup", true}, {u"liminf", u"lim\u2009inf", true},
};

inline const FunctionName* findFunctionName(std::u16string_view name) {
  for (const FunctionName& function : kFunctionNames)
    if (function.name == name) return &function;
  return nullptr;
}

// The marks a text carries in its extra for the writers: a big operator, a function name
// without limits, one with limits.
inline constexpr std::u16string_view kOperatorMark = u"nary";
inline constexpr std::u16string_view kFunctionMark = u"func";
inline constexpr std::u16string_view kLimitsFunctionMark = u"funclim";
// A row of a relation or a binary operator between the spaces of its class (\mathrel,
// \mathbin, \bigm): Office math and RTF have no classes and keep the spaces; MathML drops them
// around an operator, which browsers space themselves.
inline constexpr std::u16string_view kClassSpacedMark = u"classspaced";

// The style switches, kept as empty rows named after them: each holds to the end of its group.
inline constexpr std::u16string_view kStyleSwitches[] = {u"displaystyle", u"textstyle", u"scriptstyle",
                                                          u"scriptscriptstyle"};

// A letter alphabet of Unicode's mathematical alphanumeric symbols, with the letter-like
// characters that stand in for the holes of its block.
struct Alphabet {
  std::u16string_view name;
  char32_t upper, lower, digit;  // the forms of A, a and 0; digit 0: no digits
  char32_t greekUpper, greekLower;  // the forms of Α and α; 0: no Greek
  bool lenient;                  // characters without a form stay as they are instead of failing
  std::u32string_view holes;     // pairs: a Latin letter, then the character that replaces its form
};

inline constexpr Alphabet kAlphabets[] = {
    {u"mathbb", 0x1D538, 0x1D552, 0x1D7D8, 0, 0, false, U"C\u2102H\u210DN\u2115P\u2119Q\u211AR\u211DZ\u2124"},
    {u"mathcal", 0x1D49C, 0x1D4B6, 0, 0, 0, false,
     U"B\u212CE\u2130F\u2131H\u210BI\u2110L\u2112M\u2133R\u211Be\u212Fg\u210Ao\u2134"},
    {u"mathscr", 0x1D49C, 0x1D4B6, 0, 0, 0, false,
     U"B\u212CE\u2130F\u2131H\u210BI\u2110L\u2112M\u2133R\u211Be\u212Fg\u210Ao\u2134"},
    {u"mathfrak", 0x1D504, 0x1D51E, 0, 0, 0, false, U"C\u212DH\u210CI\u2111R\u211CZ\u2128"},
    {u"boldsymbol", 0x1D468, 0x1D482, 0x1D7CE, 0x1D71C, 0x1D736, true, {}},
    {u"bm", 0x1D468, 0x1D482, 0x1D7CE, 0x1D71C, 0x1D736, true, {}},
};

inline const Alphabet* findAlphabet(std::u16string_view name) {
  for (const Alphabet& alphabet : kAlphabets)
    if (alphabet.name == name) return &alphabet;
  return nullptr;
}

// The form of c in the alphabet, or 0 when it has none.
inline char32_t alphabetForm(const Alphabet& alphabet, char32_t c) {
  for (std::size_t i = 0; i + 1 < alphabet.holes.size(); i += 2)
    if (alphabet.holes[i] == c) return alphabet.holes[i + 1];
  if (c >= U'A' && c <= U'Z') return alphabet.upper + (c - U'A');
  if (c >= U'a' && c <= U'z') return alphabet.lower + (c - U'a');
  if (c >= U'0' && c <= U'9' && alphabet.digit != 0) return alphabet.digit + (c - U'0');
  if (alphabet.greekUpper != 0 && c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return alphabet.greekUpper + (c - 0x0391);
  if (alphabet.greekLower != 0 && c >= 0x03B1 && c <= 0x03C9) return alphabet.greekLower + (c - 0x03B1);
  return 0;
}

// The colours \color and \textcolor name: the names of TeX's colour package with the values the
// reader page shows for them, and the common lower-case colour keywords of the web.
struct NamedColor {
  std::u16string_view name;
  std::uint32_t rgb;  // 0xRRGGBB
};

inline constexpr NamedColor kColors[] = {
    {u"black", 0x000000}, {u"white", 0xFFFFFF}, {u"red", 0xFF0000}, {u"green", 0x008000},
    {u"blue", 0x0000FF}, {u"cyan", 0x00FFFF}, {u"magenta", 0xFF00FF}, {u"yellow", 0xFFFF00},
    {u"gray", 0x808080}, {u"grey", 0x808080}, {u"darkgray", 0xA9A9A9}, {u"darkgrey", 0xA9A9A9},
    {u"lightgray", 0xD3D3D3}, {u"lightgrey", 0xD3D3D3}, {u"brown", 0xA52A2A}, {u"lime", 0x00FF00},
    {u"olive", 0x808000}, {u"orange", 0xFFA500}, {u"pink", 0xFFC0CB}, {u"purple", 0x800080},
    {u"teal", 0x008080}, {u"violet", 0xEE82EE}, {u"navy", 0x000080}, {u"maroon", 0x800000},
    {u"silver", 0xC0C0C0}, {u"aqua", 0x00FFFF}, {u"fuchsia", 0xFF00FF}, {u"gold", 0xFFD700},
    {u"indigo", 0x4B0082}, {u"crimson", 0xDC143C}, {u"coral", 0xFF7F50}, {u"salmon", 0xFA8072},
    {u"tomato", 0xFF6347}, {u"orangered", 0xFF4500}, {u"darkred", 0x8B0000}, {u"darkgreen", 0x006400},
    {u"darkblue", 0x00008B}, {u"darkorange", 0xFF8C00}, {u"darkviolet", 0x9400D3}, {u"forestgreen", 0x228B22},
    {u"royalblue", 0x4169E1}, {u"skyblue", 0x87CEEB}, {u"steelblue", 0x4682B4}, {u"turquoise", 0x40E0D0},
    {u"orchid", 0xDA70D6}, {u"plum", 0xDDA0DD}, {u"tan", 0xD2B48C}, {u"chocolate", 0xD2691E},
    {u"Apricot", 0xFBB982}, {u"Aquamarine", 0x00B5BE}, {u"Bittersweet", 0xC04F17}, {u"Black", 0x221E1F},
    {u"Blue", 0x2D2F92}, {u"BlueGreen", 0x00B3B8}, {u"BlueViolet", 0x473992}, {u"BrickRed", 0xB6321C},
    {u"Brown", 0x792500}, {u"BurntOrange", 0xF7921D}, {u"CadetBlue", 0x74729A}, {u"CarnationPink", 0xF282B4},
    {u"Cerulean", 0x00A2E3}, {u"CornflowerBlue", 0x41B0E4}, {u"Cyan", 0x00AEEF}, {u"Dandelion", 0xFDBC42},
    {u"DarkOrchid", 0xA4538A}, {u"Emerald", 0x00A99D}, {u"ForestGreen", 0x009B55}, {u"Fuchsia", 0x8C368C},
    {u"Goldenrod", 0xFFDF42}, {u"Gray", 0x949698}, {u"Green", 0x00A64F}, {u"GreenYellow", 0xDFE674},
    {u"JungleGreen", 0x00A99A}, {u"Lavender", 0xF49EC4}, {u"LimeGreen", 0x8DC73E}, {u"Magenta", 0xEC008C},
    {u"Mahogany", 0xA9341F}, {u"Maroon", 0xAF3235}, {u"Melon", 0xF89E7B}, {u"MidnightBlue", 0x006795},
    {u"Mulberry", 0xA93C93}, {u"NavyBlue", 0x006EB8}, {u"OliveGreen", 0x3C8031}, {u"Orange", 0xF58137},
    {u"OrangeRed", 0xED135A}, {u"Orchid", 0xAF72B0}, {u"Peach", 0xF7965A}, {u"Periwinkle", 0x7977B8},
    {u"PineGreen", 0x008B72}, {u"Plum", 0x92268F}, {u"ProcessBlue", 0x00B0F0}, {u"Purple", 0x99479B},
    {u"RawSienna", 0x974006}, {u"Red", 0xED1B23}, {u"RedOrange", 0xF26035}, {u"RedViolet", 0xA1246B},
    {u"Rhodamine", 0xEF559F}, {u"RoyalBlue", 0x0071BC}, {u"RoyalPurple", 0x613F99}, {u"RubineRed", 0xED017D},
    {u"Salmon", 0xF69289}, {u"SeaGreen", 0x3FBC9D}, {u"Sepia", 0x671800}, {u"SkyBlue", 0x46C5DD},
    {u"SpringGreen", 0xC6DC67}, {u"Tan", 0xDA9D76}, {u"TealBlue", 0x00AEB3}, {u"Thistle", 0xD883B7},
    {u"Turquoise", 0x00B4CE}, {u"Violet", 0x58429B}, {u"VioletRed", 0xEF58A0}, {u"White", 0xFFFFFF},
    {u"WildStrawberry", 0xEE2967}, {u"Yellow", 0xFFF200}, {u"YellowGreen", 0x98CC70}, {u"YellowOrange", 0xFAA21A},
};

// The 0xRRGGBB value of a colour as \color takes it: a name above, "#rgb" or "#rrggbb"; -1 for
// any other, which only MathML passes on (as the page does, to the browser).
inline std::int64_t colorValue(std::u16string_view written) {
  for (const NamedColor& color : kColors)
    if (color.name == written) return color.rgb;
  if (written.size() != 4 && written.size() != 7) return -1;
  if (written[0] != u'#') return -1;
  std::int64_t value = 0;
  for (std::size_t i = 1; i < written.size(); ++i) {
    const char16_t c = written[i];
    const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
    if (written.size() == 4) value = value * 16 + digit;  // #rgb is #rrggbb with each digit twice
  }
  return value;
}

// The sizes of \big, \Big, \bigg and \Bigg delimiters: their height in MathML and the run size
// in Office math, in half-points of the writers' 11-point text (Office math sizes runs, not
// delimiters, and only absolutely).
struct DelimiterSize {
  std::u16string_view name;
  const char* mathml;
  int halfPoints;
};

inline constexpr DelimiterSize kDelimiterSizes[] = {
    {u"big", "1.2em", 26}, {u"Big", "1.623em", 36}, {u"bigg", "2.047em", 45}, {u"Bigg", "2.470em", 54}};

inline const DelimiterSize* findDelimiterSize(std::u16string_view name) {
  for (const DelimiterSize& size : kDelimiterSizes)
    if (size.name == name) return &size;
  return nullptr;
}

}  // namespace md::math
