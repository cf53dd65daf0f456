// The two built-in sample documents of the native self-check, also used by the benchmarks.
#pragma once

#include <string>

// The welcome text followed by a tour of the formats (headings, emphasis, lists, tasks, links,
// pictures, a link that must not run, raw HTML that must stay text). Refers to "prueba.png".
std::string formatSample();

// Inline and display formulas, a math fence, code that is not math and an escaped dollar.
std::string formulaSample();

// The large input for speed figures: the format sample repeated 150 times.
std::string largeSample();
