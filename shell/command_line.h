// The informative command-line forms "--help" and "--version": answered on the standard
// output before anything else starts (no display, no GTK), with exit code 0.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The Spanish usage text: every form of the command line.
std::string helpText();
// "tessuro VERSION"
std::string versionText();

// arguments: everything after the program path. When the first one is exactly "--help" or
// "--version", writes its text to out and returns the exit code 0; otherwise
// returns nothing and the run goes on.
std::optional<int> answerInformativeForm(const std::vector<std::string>& arguments, std::ostream& out);
