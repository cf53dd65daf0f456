// The tree as md4c reads a text, before md::parse adds what the reader page's dialect has
// beyond it (notes, emoji, its formula and table rules). Only md/ uses this header.
#pragma once

#include <string_view>

#include "md/document.h"

namespace md {

// GitHub's dialect with formula spans; throws as md::parse does.
Document parseCommonMark(std::string_view markdown);

}  // namespace md
