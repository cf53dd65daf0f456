/*
 * Puts failures into Spanish words for the user: errno numbers become short lower-case reasons,
 * and a reason is joined to the message of the exception that carries it.
 */
#include "base/error_text.h"

#include <cerrno>

namespace base {

std::string errnoText(int error) {
  switch (error) {
    // Codes that mean the same to the user share one text, so the number cannot be recovered from
    // the words.
    case EACCES: case EPERM: return "no hay permiso";
    case ENOENT: return "no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EEXIST: return "ya existe algo con ese nombre";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case ENOSPC: case EDQUOT: return "no queda espacio en el disco";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EISDIR: return "es una carpeta";
    case EMFILE: case ENFILE: return "hay demasiados archivos abiertos";
    case ENOMEM: return "no hay memoria suficiente";
    case EFBIG: return "el archivo sería demasiado grande";
    case EIO: return "error de lectura o escritura en el disco";
    case ELOOP: return "hay demasiados enlaces simbólicos encadenados";
    case EBUSY: case ETXTBSY: return "está en uso";
    case EXDEV: return "está en otro sistema de archivos";
    case ENXIO: case ENODEV: return "el dispositivo no está disponible";
    case EPIPE: return "quien leía la salida la cerró";
    case ENOTEMPTY: return "la carpeta no está vacía";
    default: return "error del sistema " + std::to_string(error);
  }
}

}  // namespace base

namespace base {

// Joins message and reason into one sentence: "No se pudo abrir el archivo." with "no existe"
// loses its full stop and becomes "No se pudo abrir el archivo: no existe."
std::string FileError::detailed() const {
  std::string text = what();
  if (reason_.empty()) return text;
  if (text.ends_with('.')) text.pop_back();
  return text + ": " + reason_ + ".";
}

std::string detailedMessage(const std::exception& error) {
  // The cast also matches types derived from FileError; other exceptions give their plain what().
  if (const auto* file = dynamic_cast<const FileError*>(&error)) return file->detailed();
  return error.what();
}

}  // namespace base
