/*
 * Keeps two stacks of visits, with the current one on neither; stepTarget only looks, so a failed
 * load leaves both unchanged until completeStep moves entries.
 */
#include "shell/history.h"

#include <utility>

void recordVisit(History& history, Visit left) {
  if (left.path.empty()) return;
  history.back.push_back(std::move(left));
  history.forward.clear();
}

std::optional<Visit> stepTarget(const History& history, bool forward) {
  const std::vector<Visit>& list = forward ? history.forward : history.back;
  if (list.empty()) return std::nullopt;
  return list.back();
}

// With back [A, B] and C open, a step back leaves back [A] and forward [C].
void completeStep(History& history, bool forward, Visit left) {
  std::vector<Visit>& from = forward ? history.forward : history.back;
  std::vector<Visit>& to = forward ? history.back : history.forward;
  if (!from.empty()) from.pop_back();
  if (!left.path.empty()) to.push_back(std::move(left));
}
