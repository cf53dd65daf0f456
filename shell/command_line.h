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

// One running Tessuro per user session: the name it holds on the session bus (the desktop
// entry's id, as a GApplication holds it) and the object path that follows from it.
inline constexpr const char* kApplicationId = "io.github.tessuro.Tessuro";
inline constexpr const char* kApplicationPath = "/io/github/tessuro/Tessuro";

// Whether a run with these arguments opens its document in a Tessuro already running: every
// window run of the reader does, but not the self-checks, --export, --help, --version, nor a run
// that takes a snapshot of its own window and closes (snapshot: TESSURO_SNAPSHOT, may be null).
bool joinsRunningInstance(const std::vector<std::string>& arguments, const char* snapshot);
