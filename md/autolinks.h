// GitHub's extended autolinks (www., http://, https://, ftp://, e-mail addresses, mailto: and
// xmpp:) found in one run of plain text, in a single pass: md4c's own permissive autolinks
// take time that grows with the square of a paragraph's links.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct Autolink {
  std::size_t begin = 0, end = 0;  // the link's text: text.substr(begin, end - begin)
  enum Kind { Www, Url, Email, Scheme } kind = Url;  // Scheme: written with mailto: or xmpp:

  // The address the link goes to: "http://" before www., "mailto:" before a bare address.
  std::string target(std::string_view text) const;
};

// The links of text in order, never overlapping. before: the character just before text ('\n'
// at the start of a line), which decides whether a www. or e-mail link may start at its first
// byte.
void findAutolinks(std::string_view text, char before, std::vector<Autolink>& out);

}  // namespace md
