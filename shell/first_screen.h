// The first screen without waiting for the web view: the open document's opening laid out by
// the native engine, shown over the content area as soon as the window maps, with the
// heading list filled from the native tree. It scrolls and its links work; once the page has
// painted the document it takes over at the line the reader sees at the top.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/shell.h"

// About this many characters of the document are laid out natively.
inline constexpr std::size_t kFirstScreenCharacters = 40'000;
// A longer text is read natively up to a blank line after this many bytes; its headings are
// gathered from the whole text on a thread of its own.
inline constexpr std::size_t kFirstScreenBytes = 64'000;

// The opening of a Markdown text: everything up to the first blank line outside a code fence
// after at least bytes bytes (the whole text when it has none).
std::string_view openingText(std::string_view source, std::size_t bytes);

// Lays out the open document's opening and shows it with its headings.
void showFirstScreen(Shell& shell);

// The first screen, if one is shown, again in the palette of shell.dark at the same place.
void restyleFirstScreen(Shell& shell);

// Takes the first screen away, if one is shown.
void hideFirstScreen(Shell& shell);

// The page has painted the document of the current generation ("shown"). placed: at the place
// the first screen asked for. The page takes over when the first screen is at the top or has
// been placed; otherwise it is asked to show the first screen's top line first.
void pageShown(Shell& shell, bool placed);

// A link clicked on the first screen: a heading of the document, a web or mail address, or
// another Markdown document.
void followScreenLink(Shell& shell, const std::string& href);

// The first screen goes to heading index of the list; false when it is not shown or does not
// hold that heading.
bool firstScreenToHeading(Shell& shell, int index);
