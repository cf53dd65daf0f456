#include "convert/report.h"

#include <cstdio>

namespace convert {
namespace {

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string summaryLine(const Summary& s) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", s.seconds);
  std::string time = seconds;
  for (char& c : time)
    if (c == '.') c = ',';
  return "Escritos " + std::to_string(s.written) + " de " + plural(s.total, "documento", "documentos") + ", con " +
         plural(s.warnings, "aviso", "avisos") + " y " + plural(s.failed, "error", "errores") + ", en " + time + " s.";
}

Reporter::Reporter(std::ostream& e, bool t, std::size_t n) : err(e), terminal(t), total(n) {}

void Reporter::clearProgress() {
  if (progressShown) err << "\r\x1b[K";
  progressShown = false;
}

void Reporter::warning(std::string_view document, std::size_t line, std::string_view text) {
  std::lock_guard guard(lock);
  clearProgress();
  err << document;
  if (line > 0) err << ':' << line;
  err << ": aviso: " << text << '\n';
}

void Reporter::error(std::string_view document, std::string_view text) {
  std::lock_guard guard(lock);
  clearProgress();
  err << document << ": error: " << text << '\n';
}

void Reporter::done(std::string_view document) {
  std::lock_guard guard(lock);
  ++finished;
  if (!terminal) return;
  clearProgress();
  err << '[' << finished << '/' << total << "] " << document << std::flush;
  progressShown = true;
}

void Reporter::finish(const Summary& summary) {
  std::lock_guard guard(lock);
  clearProgress();
  err << summaryLine(summary) << '\n' << std::flush;
}

}  // namespace convert
