#include "md/math/parser.h"

namespace md::math {

const std::map<std::u16string, std::u16string, std::less<>>& symbols() {
  // A function-local static: built once on first use, thread-safe, read-only afterwards.
  static const std::map<std::u16string, std::u16string, std::less<>> table{
      // Greek lower case
      {u"alpha", u"\u03B1"}, {u"beta", u"\u03B2"}, {u"gamma", u"\u03B3"}, {u"delta", u"\u03B4"},
      {u"epsilon", u"\u03F5"}, {u"varepsilon", u"\u03B5"}, {u"zeta", u"\u03B6"}, {u"eta", u"\u03B7"},
      {u"theta", u"\u03B8"}, {u"vartheta", u"\u03D1"}, {u"iota", u"\u03B9"}, {u"kappa", u"\u03BA"},
      {u"lambda", u"\u03BB"}, {u"mu", u"\u03BC"}, {u"nu", u"\u03BD"}, {u"xi", u"\u03BE"},
      {u"pi", u"\u03C0"}, {u"varpi", u"\u03D6"}, {u"rho", u"\u03C1"}, {u"varrho", u"\u03F1"},
      {u"sigma", u"\u03C3"}, {u"varsigma", u"\u03C2"}, {u"tau", u"\u03C4"}, {u"upsilon", u"\u03C5"},
      {u"phi", u"\u03D5"}, {u"varphi", u"\u03C6"}, {u"chi", u"\u03C7"}, {u"psi", u"\u03C8"},
      {u"omega", u"\u03C9"},
      // Greek upper case
      {u"Gamma", u"\u0393"}, {u"Delta", u"\u0394"}, {u"Theta", u"\u0398"}, {u"Lambda", u"\u039B"},
      {u"Xi", u"\u039E"}, {u"Pi", u"\u03A0"}, {u"Sigma", u"\u03A3"}, {u"Upsilon", u"\u03A5"},
      {u"Phi", u"\u03A6"}, {u"Psi", u"\u03A8"}, {u"Omega", u"\u03A9"},
      // Operators
      {u"pm", u"\u00B1"}, {u"mp", u"\u2213"}, {u"times", u"\u00D7"}, {u"div", u"\u00F7"},
      {u"cdot", u"\u22C5"}, {u"ast", u"\u2217"},
      // Relations
      {u"le", u"\u2264"}, {u"leq", u"\u2264"}, {u"ge", u"\u2265"}, {u"geq", u"\u2265"},
      {u"ne", u"\u2260"}, {u"neq", u"\u2260"}, {u"approx", u"\u2248"}, {u"equiv", u"\u2261"},
      {u"sim", u"\u223C"}, {u"simeq", u"\u2243"}, {u"propto", u"\u221D"},
      // Calculus
      {u"infty", u"\u221E"}, {u"partial", u"\u2202"}, {u"nabla", u"\u2207"},
      {u"sum", u"\u2211"}, {u"prod", u"\u220F"}, {u"int", u"\u222B"}, {u"iint", u"\u222C"},
      {u"iiint", u"\u222D"}, {u"oint", u"\u222E"},
      // Sets and logic
      {u"in", u"\u2208"}, {u"notin", u"\u2209"}, {u"subset", u"\u2282"}, {u"subseteq", u"\u2286"},
      {u"supset", u"\u2283"}, {u"supseteq", u"\u2287"}, {u"cup", u"\u222A"}, {u"cap", u"\u2229"},
      {u"emptyset", u"\u2205"}, {u"forall", u"\u2200"}, {u"exists", u"\u2203"}, {u"neg", u"\u00AC"},
      {u"land", u"\u2227"}, {u"lor", u"\u2228"},
      // Arrows
      {u"to", u"\u2192"}, {u"rightarrow", u"\u2192"}, {u"leftarrow", u"\u2190"},
      {u"leftrightarrow", u"\u2194"}, {u"Rightarrow", u"\u21D2"}, {u"Leftarrow", u"\u21D0"},
      {u"Leftrightarrow", u"\u21D4"}, {u"mapsto", u"\u21A6"},
      // Dots
      {u"ldots", u"\u2026"}, {u"dots", u"\u2026"}, {u"cdots", u"\u22EF"}, {u"vdots", u"\u22EE"},
      {u"ddots", u"\u22F1"},
      // Geometry
      {u"angle", u"\u2220"}, {u"perp", u"\u22A5"}, {u"parallel", u"\u2225"},
      // Delimiters
      {u"langle", u"\u27E8"}, {u"rangle", u"\u27E9"}, {u"lbrace", u"{"}, {u"rbrace", u"}"},
      {u"lvert", u"|"}, {u"rvert", u"|"}, {u"vert", u"|"}, {u"Vert", u"\u2016"},
      {u"lceil", u"\u2308"}, {u"rceil", u"\u2309"}, {u"lfloor", u"\u230A"}, {u"rfloor", u"\u230B"},
  };
  return table;
}

}  // namespace md::math
