// Back and forward through the documents opened in the window, as a browser keeps its pages:
// each visit remembers where the reader was, so a document comes back at that place.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "webhost/page_messages.h"

struct Visit {
  std::filesystem::path path;
  ReadingPlace place;
};

struct History {
  std::vector<Visit> back;     // the last one is where a step back goes
  std::vector<Visit> forward;  // the last one is where a step forward goes
};

// A new document replaced left: left goes back, what lay forward is forgotten. The welcome
// document (no path) is never returned to.
void recordVisit(History& history, Visit left);

// Where a step back (forward) goes; nothing at the end of the history.
std::optional<Visit> stepTarget(const History& history, bool forward);

// The step's document has opened in place of left: it leaves its list and left goes to the other.
void completeStep(History& history, bool forward, Visit left);
