#include "md/autolinks.h"

#include <cstring>

namespace md {
namespace {

bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAlnum(unsigned char c) { return isAlpha(c) || isDigit(c); }
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isAsciiPunctuation(unsigned char c) { return c < 0x80 && !isAlnum(c) && !isSpace(c) && c > 0x20 && c != 0x7F; }

// A domain starting at text[at]: segments of letters, digits (any non-ASCII byte counts as a
// letter), "-" and "_" between periods; no "_" in the last two segments. Returns its end, or
// at when there is none.
std::size_t domainEnd(std::string_view text, std::size_t at) {
  std::size_t i = at, underscoreLast = 0, underscoreBefore = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '_') {
      ++underscoreLast;
    } else if (c == '.') {
      underscoreBefore = underscoreLast;
      underscoreLast = 0;
    } else if (c != '-' && (isSpace(c) || isAsciiPunctuation(c) || c < 0x20)) {
      break;
    }
  }
  if (underscoreBefore > 0 || underscoreLast > 0 || i == at) return at;
  return i;
}

// Trailing punctuation is not part of a link: ?!.,:*_~'" always, ")" when unbalanced, and an
// entity-like "&name;". Linear: the brackets are counted once.
std::size_t trimEnd(std::string_view text, std::size_t begin, std::size_t end) {
  if (const void* lt = std::memchr(text.data() + begin, '<', end - begin))
    end = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
  std::size_t opening = 0, closing = 0;
  for (std::size_t i = begin; i < end; ++i) {
    opening += text[i] == '(';
    closing += text[i] == ')';
  }
  while (end > begin) {
    const char c = text[end - 1];
    if (std::strchr("?!.,:*_~'\"", c) != nullptr) {
      --end;
    } else if (c == ';') {
      std::size_t at = end - 1;
      while (at > begin && isAlpha(static_cast<unsigned char>(text[at - 1]))) --at;
      end = at > begin && at < end - 1 && text[at - 1] == '&' ? at - 1 : end - 1;
    } else if (c == ')' && closing > opening) {
      --closing;
      --end;
    } else {
      break;
    }
  }
  return end;
}

// The end of a web address whose host starts at host: a valid domain, then anything up to
// white space or "<", less its trailing punctuation. 0 when there is no host.
std::size_t addressEnd(std::string_view text, std::size_t begin, std::size_t host) {
  const std::size_t domain = domainEnd(text, host);
  if (domain == host) return 0;
  std::size_t end = domain;
  while (end < text.size() && !isSpace(static_cast<unsigned char>(text[end])) && text[end] != '<') ++end;
  end = trimEnd(text, begin, end);
  return end > host ? end : 0;
}

bool startsWith(std::string_view text, std::size_t at, std::string_view word) {
  return text.size() - at >= word.size() && text.substr(at, word.size()) == word;
}

// A www. or scheme link may start here: at a line start, after white space, or after one of *_~(.
bool wwwBoundary(char before) { return isSpace(static_cast<unsigned char>(before)) || std::strchr("*_~(", before) != nullptr; }

}  // namespace

std::string Autolink::target(std::string_view text) const {
  const std::string_view shown = text.substr(begin, end - begin);
  if (kind == Www) return "http://" + std::string(shown);
  if (kind == Email) return "mailto:" + std::string(shown);
  return std::string(shown);
}

void findAutolinks(std::string_view text, char before, std::vector<Autolink>& out) {
  std::size_t free = 0;  // text before this is taken by an earlier link
  auto charBefore = [&](std::size_t at) { return at == 0 ? before : text[at - 1]; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'w' && startsWith(text, i, "www.") && wwwBoundary(charBefore(i))) {
      const std::size_t end = addressEnd(text, i, i + 4);
      if (end == 0) continue;
      out.push_back({i, end, Autolink::Www});
      free = i = end;
      --i;
    } else if (c == ':' && startsWith(text, i, "://")) {
      std::size_t start = i;
      while (start > free && isAlpha(static_cast<unsigned char>(text[start - 1]))) --start;
      const std::string_view scheme = text.substr(start, i - start);
      if (scheme != "http" && scheme != "https" && scheme != "ftp") continue;
      const std::size_t end = addressEnd(text, start, i + 3);  // a host needs no period here
      if (end == 0) continue;
      out.push_back({start, end, Autolink::Url});
      free = i = end;
      --i;
    } else if (c == '@') {
      std::size_t start = i;
      auto localChar = [](unsigned char l) { return isAlnum(l) || l == '.' || l == '+' || l == '-' || l == '_'; };
      while (start > free && localChar(static_cast<unsigned char>(text[start - 1]))) --start;
      if (start == i) continue;
      std::size_t end = i + 1, periods = 0;
      for (; end < text.size(); ++end) {
        const auto d = static_cast<unsigned char>(text[end]);
        if (isAlnum(d) || d == '-' || d == '_') continue;
        if (d == '.' && end + 1 < text.size() && isAlnum(static_cast<unsigned char>(text[end + 1]))) {
          ++periods;
          continue;
        }
        break;
      }
      const auto last = static_cast<unsigned char>(text[end - 1]);
      if (end == i + 1 || periods == 0 || !(isAlpha(last) || last == '.')) continue;
      Autolink link{start, end, Autolink::Email};
      // mailto: and xmpp: keep their scheme; xmpp: may name a resource after "/".
      for (std::string_view scheme : {std::string_view("mailto:"), std::string_view("xmpp:")}) {
        if (start >= scheme.size() + free && text.substr(start - scheme.size(), scheme.size()) == scheme) {
          link.begin = start - scheme.size();
          link.kind = Autolink::Scheme;
          if (scheme == "xmpp:" && end + 1 < text.size() && text[end] == '/') {
            std::size_t resource = end + 1;
            while (resource < text.size() && (isAlnum(static_cast<unsigned char>(text[resource])) || text[resource] == '@' ||
                                              text[resource] == '.'))
              ++resource;
            if (resource > end + 1) end = resource;
          }
        }
      }
      link.end = trimEnd(text, link.begin, end);
      if (link.end <= i + 1) continue;
      out.push_back(link);
      free = i = link.end;
      --i;
    }
  }
}

}  // namespace md
