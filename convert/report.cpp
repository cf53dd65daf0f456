#include "convert/report.h"

#include <cstdio>

#include "base/utf.h"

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

// Each message is composed first and written whole, so the lock is held for one write.
void Reporter::emit(std::string line, bool progress) {
  std::lock_guard guard(lock);
  if (progressShown) line.insert(0, "\r\x1b[K");
  progressShown = progress;
  err.write(line.data(), static_cast<std::streamsize>(line.size()));
  err.flush();
}

// Names and texts come from documents and file names: their control characters are shown,
// never sent to the terminal.
void Reporter::warning(std::string_view document, std::size_t line, std::string_view text) {
  std::string out = base::visibleText(document);
  if (line > 0) out.append(":").append(std::to_string(line));
  emit(out.append(": aviso: ").append(base::visibleText(text)).append("\n"), false);
}

void Reporter::error(std::string_view document, std::string_view text) {
  emit(base::visibleText(document).append(": error: ").append(base::visibleText(text)).append("\n"), false);
}

void Reporter::done(std::string_view document) {
  const std::size_t n = ++finished;
  if (!terminal) return;
  std::string line = "[";
  line.append(std::to_string(n)).append("/").append(std::to_string(total)).append("] ").append(base::visibleText(document));
  emit(line, true);
}

void Reporter::finish(const Summary& summary) { emit(summaryLine(summary) + "\n", false); }

}  // namespace convert
