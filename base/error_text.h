// The Spanish words for what the system reports as errno, so that every failure line gives
// the true reason in the user's language.
#pragma once

#include <stdexcept>
#include <string>

namespace base {

// "no hay permiso", "no existe", "no queda espacio en el disco"…; an errno without words of its
// own gives "error del sistema N".
std::string errnoText(int error);

// A failure of a file operation: what() is the short message the window shows; detailed()
// adds the reason ("No se pudo abrir el archivo: no hay permiso.").
class FileError : public std::runtime_error {
public:
  FileError(const std::string& message, std::string reason) : std::runtime_error(message), reason_(std::move(reason)) {}
  // From errno; an errno of 0 gives no reason.
  FileError(const std::string& message, int error) : FileError(message, error ? errnoText(error) : std::string()) {}
  const std::string& reason() const { return reason_; }
  std::string detailed() const;

private:
  std::string reason_;
};

// The message of any failure with its reason when it has one.
std::string detailedMessage(const std::exception& error);

}  // namespace base
