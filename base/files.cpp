#include "base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the rename itself durable; the target is already replaced, so a failure here is not
// reported as a failed write.
void syncFolder(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::string temporary = path.native() + "." + std::to_string(::getpid()) + ".tmp";
  auto fail = [&](const char* message) {
    ::unlink(temporary.c_str());
    throw std::runtime_error(message);
  };

  // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) fail("No se pudo crear el archivo de destino.");
  bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) written = false;
  if (!written) fail("No se pudo guardar el archivo completo.");
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    fail("No se pudo reemplazar el destino. Comprueba que no esté abierto en otro programa.");
  syncFolder(path);
}

std::string fileErrorReason(int code) {
  switch (code) {
    case EACCES: case EPERM: return "no hay permiso";
    case ENOENT: return "no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EEXIST: return "ya existe algo con ese nombre";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case ENOSPC: case EDQUOT: return "no queda espacio en el disco";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EISDIR: return "es una carpeta";
    case ELOOP: return "la ruta tiene demasiados enlaces simbólicos";
    case EMFILE: case ENFILE: return "hay demasiados archivos abiertos";
    case EIO: return "error de entrada/salida del disco";
    default: return "error " + std::to_string(code);
  }
}

std::string fileSystemErrorText(const std::filesystem::filesystem_error& error) {
  return "No se pudo usar " + error.path1().string() + ": " + fileErrorReason(error.code().value()) + ".";
}

std::optional<FileStamp> readFileStamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.writeTime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.sizeLow = static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size));
  return stamp;
}

}  // namespace base
