// Emoji shortcodes (":smile:") and text shortcuts (":-)"), replaced as the reader page's
// markdown-it-emoji replaces them: the longest code at each place; a shortcut only between
// spaces, punctuation or the ends of its text. The names come from the page's own data
// (md/emoji_names.inc, written by md/make_emoji.mjs).
#pragma once

#include <string_view>
#include <vector>

namespace md {

struct EmojiPiece {
  std::string_view text;  // a piece of the text, or an emoji's characters
  bool emoji = false;
};

// The text cut into pieces around its emoji; empty when it holds none.
std::vector<EmojiPiece> emojiPieces(std::string_view text);

// Whether the text holds an emoji the page would replace.
bool holdsEmoji(std::string_view text);

// The characters of the emoji named name (without colons); empty when there is none.
std::string_view emojiNamed(std::string_view name);

}  // namespace md
