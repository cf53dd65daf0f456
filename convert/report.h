// What the converter tells the user on standard error: one line per warning or error, a
// progress line while a terminal watches, and the summary at the end. Safe to call from every
// worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace convert {

struct Summary {
  std::size_t total = 0, written = 0, failed = 0, warnings = 0;
  double seconds = 0;
};

// "Escritos 998 de 1000 documentos, con 3 avisos y 2 errores, en 4,2 s."
std::string summaryLine(const Summary& summary);

class Reporter {
public:
  // terminal: err is a terminal, so a progress line is kept up to date on it.
  Reporter(std::ostream& err, bool terminal, std::size_t total);

  // "doc.md:12: aviso: …" (line 0: no line is known).
  void warning(std::string_view document, std::size_t line, std::string_view text);
  // "doc.md: error: …"
  void error(std::string_view document, std::string_view text);
  // One more document is done, written or not.
  void done(std::string_view document);
  // Clears the progress line and prints the summary.
  void finish(const Summary& summary);

private:
  std::mutex lock;
  std::ostream& err;
  bool terminal;
  std::size_t total;
  std::atomic<std::size_t> finished{0};
  bool progressShown = false;  // a progress line is on the terminal, to be cleared first

  void emit(std::string line, bool progress);
};

}  // namespace convert
