// Where "#fragment" links lead. The writers give a heading md::slug's id; the reader page
// gives it GitHub's ("¿Qué es Título?" -> "qué-es-título"). A link written for either
// reaches the heading in every output.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "md/document.h"

namespace md {

// The page's id of a heading's text: trimmed, lower-cased, every character but letters,
// digits, white space, "_" and "-" dropped, each white-space character made "-"; "titulo"
// when nothing is left.
std::string pageSlug(std::string_view text);

class HeadingAnchors {
public:
  // The headings of the document, in order, with both rules' ids (repeats numbered).
  explicit HeadingAnchors(const Node& root);
  // The writers' id of the heading that fragment (without "#", percent-coded or not) names
  // by either rule; empty when it names none.
  std::string_view resolve(std::string_view fragment) const;

private:
  std::map<std::string, std::string, std::less<>> targets;  // id by either rule -> writers' id
};

}  // namespace md
