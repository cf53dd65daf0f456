/*
 * Turns the argument list into a Request in one pass, throwing UsageError at the first problem.
 * Options and inputs share the loop, an option's value is consumed by moving the loop index on,
 * and checks that need the whole list follow the loop. The file system is not consulted: an input
 * is only a name here.
 */
#include "convert/arguments.h"

#include <charconv>

#include "convert/usage.h"

namespace convert {
namespace {

// from_chars skips no spaces and reports overflow, and the end check refuses a tail, so " 4", "4x"
// and "" all fail. Zero is refused too, as Request uses it for a -j that was not given.
unsigned jobCount(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 1024)
    throw UsageError("El número de hilos de -j debe ser un entero entre 1 y 1024: «" + text + "».");
  return value;
}

}  // namespace

Request parseArguments(std::span<const std::string> arguments) {
  Request request;
  bool options = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&](const char* option) -> const std::string& {
      // The next argument is taken whatever it looks like, so "-o -" gives "-" as the output.
      if (i + 1 >= arguments.size()) throw UsageError(std::string("Falta el valor de ") + option + ".");
      return arguments[++i];
    };
    // A lone "-" is stored as an input, and the check after the loop refuses it, even behind "--".
    if (!options || a == "-" || !a.starts_with("-")) {
      if (a.empty()) throw UsageError("Una entrada no puede ser un nombre vacío.");
      request.inputs.emplace_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "-o" || a == "--output") {
      // Only -o refuses to be repeated; a later --to or -j replaces the earlier one.
      if (request.output) throw UsageError("La salida (-o) solo puede indicarse una vez.");
      const std::string& out = value("-o");
      if (out.empty()) throw UsageError("La salida (-o) no puede ser un nombre vacío.");
      request.output = std::filesystem::path(out);
    } else if (a == "--to") {
      const std::string& name = value("--to");
      request.format = formatNamed(name);
      if (!request.format) throw UsageError("Formato desconocido «" + name + "»: usa docx, html, rtf o pdf.");
    } else if (a == "-j" || a == "--jobs") {
      request.jobs = jobCount(value("-j"));
    } else if (a.starts_with("-j") && a.size() > 2) {
      request.jobs = jobCount(a.substr(2));
    } else if (a == "--strict") {
      request.strict = true;
    } else {
      throw UsageError("Opción desconocida «" + a + "».");
    }
  }
  if (request.inputs.empty()) throw UsageError("Indica al menos un documento o una carpeta que convertir.");
  for (const auto& input : request.inputs)
    if (input == "-") throw UsageError("La entrada estándar no se admite: indica archivos o carpetas.");
  return request;
}

std::string exportUsage() { return exportUsageText; }

}  // namespace convert
