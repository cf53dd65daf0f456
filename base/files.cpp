#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error_text.h"
#include "base/file_descriptor.h"

namespace base {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* message, int error) { throw FileError(message, error); }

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

fs::path folderOf(const fs::path& target) {
  fs::path folder = target.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Where the bytes go once links are followed.
struct Destination {
  enum { NewFile, Replace, InPlace } kind = NewFile;
  fs::path target;
  struct stat old {};  // of the replaced file
};

// The rule the kernel applies to links in shared folders (fs.protected_symlinks): a link in a
// sticky, world-writable folder is followed only when it belongs to us or to the folder's owner.
bool plantedInSharedFolder(const fs::path& link, const struct stat& linkInfo) {
  struct stat folder {};
  if (::stat(folderOf(link).c_str(), &folder) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folder.st_uid;
}

Destination destinationOf(const fs::path& path) {
  Destination d;
  d.target = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return d;
    fail("No se pudo crear el archivo de destino.", errno);
  }
  if (S_ISLNK(info.st_mode)) {
    const struct stat link = info;
    if (::stat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) throw FileError("No se pudo crear el archivo de destino.", "es un enlace simbólico a un archivo que no existe");
      fail("No se pudo seguir el enlace simbólico del destino.", errno);
    }
    if (S_ISREG(info.st_mode)) {
      if (plantedInSharedFolder(path, link))
        throw FileError("No se pudo crear el archivo de destino.", "es un enlace simbólico de otro usuario en una carpeta compartida, y no se sigue");
      char* real = ::realpath(path.c_str(), nullptr);
      if (real == nullptr) fail("No se pudo seguir el enlace simbólico del destino.", errno);
      d.target = real;
      std::free(real);
    }
  }
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    d.kind = Destination::InPlace;
  } else if (S_ISDIR(info.st_mode)) {
    throw FileError("No se pudo reemplazar el destino.", EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    throw FileError("No se pudo crear el archivo de destino.", "no es un archivo normal (solo se escriben archivos, dispositivos de caracteres y tuberías)");
  } else {
    d.kind = Destination::Replace;
    d.old = info;
  }
  return d;
}

// A character device or a pipe takes the bytes as a stream; it is never replaced.
void writeInPlace(const fs::path& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) fail("No se pudo abrir el destino.", errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
    throw FileError("No se pudo escribir en el destino.", "cambió mientras se abría");
  if (!writeAll(fd.get(), bytes)) fail("No se pudo escribir en el destino.", errno);
  if (!fd.close()) fail("No se pudo escribir en el destino.", errno);
}

// The temporary beside the target, created exclusively; a name already taken (a planted file,
// link or hard link among them) is left alone and the next one is tried.
FileDescriptor createTemporary(int folder, const std::string& name, std::string& temporary) {
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    temporary = temporaryNameFor(name, ::getpid(), attempt);
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Held while it is written, so no other run takes it for a leftover.
      ::flock(fd, LOCK_EX | LOCK_NB);
      return FileDescriptor(fd);
    }
    if (errno != EEXIST) fail("No se pudo crear el archivo de destino.", errno);
  }
  throw FileError("No se pudo crear el archivo de destino.", "todos los nombres temporales están ocupados");
}

void replaceFile(const Destination& d, std::string_view bytes, const WriteOptions& options) {
  const fs::path folderPath = folderOf(d.target);
  if (options.removeLeftovers) removeLeftoverTemporaries(folderPath);
  FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) fail("No se pudo crear el archivo de destino.", errno);
  const std::string name = d.target.filename().native();
  std::string temporary;
  FileDescriptor file = createTemporary(folder.get(), name, temporary);
  auto failAfterCreate = [&](const char* what, int error) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    fail(what, error);
  };
  if (d.kind == Destination::Replace) {
    // The replaced file's owner (where we may set it) and permission bits, without set-id bits.
    if (::fchown(file.get(), d.old.st_uid, d.old.st_gid) != 0) (void)::fchown(file.get(), static_cast<uid_t>(-1), d.old.st_gid);
    if (::fchmod(file.get(), d.old.st_mode & 0777) != 0) failAfterCreate("No se pudo crear el archivo de destino.", errno);
  }
  if (!writeAll(file.get(), bytes) || (options.syncNow && ::fsync(file.get()) != 0))
    failAfterCreate("No se pudo guardar el archivo completo.", errno);
  if (!file.close()) failAfterCreate("No se pudo guardar el archivo completo.", errno);
  if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
    failAfterCreate("No se pudo reemplazar el destino.", errno);
  // Makes the rename itself durable; the target is already replaced, so a failure here is not
  // reported as a failed write.
  if (options.syncNow) ::fsync(folder.get());
}

constexpr std::string_view kTemporaryEnd = ".tessuro.tmp";

// The writer's process id in a temporary name, or -1 when the name is not of that form.
long writerOf(std::string_view name) {
  if (!name.ends_with(kTemporaryEnd)) return -1;
  name.remove_suffix(kTemporaryEnd.size());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return -1;
  std::string_view number = name.substr(dot + 1);
  if (const std::size_t dash = number.find('-'); dash != std::string_view::npos) number = number.substr(0, dash);
  if (number.empty() || number.size() > 9) return -1;
  long pid = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

std::string temporaryNameFor(std::string_view name, long pid, unsigned attempt) {
  std::string suffix = "." + std::to_string(pid);
  if (attempt > 0) suffix += "-" + std::to_string(attempt);
  suffix += kTemporaryEnd;
  constexpr std::size_t kNameMax = 255;
  if (name.size() + suffix.size() > kNameMax) {
    std::size_t keep = kNameMax - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep);
  }
  return std::string(name) + suffix;
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, const WriteOptions& options) {
  const Destination d = destinationOf(path);
  if (d.kind == Destination::InPlace)
    writeInPlace(path, bytes);
  else
    replaceFile(d, bytes, options);
}

std::size_t removeLeftoverTemporaries(const fs::path& folder) {
  std::size_t removed = 0;
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().native();
    const long pid = writerOf(name);
    if (pid <= 0 || pid == ::getpid()) continue;
    // A live process may still be writing it (or the number is another's now): leave it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    FileDescriptor file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A writer on another machine or in another process namespace holds its lock.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlinkat(dir.get(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

void syncFileSystems(const std::vector<fs::path>& folders) {
  std::vector<dev_t> done;
  for (const fs::path& folder : folders) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) continue;
    if (std::find(done.begin(), done.end(), info.st_dev) != done.end()) continue;
    done.push_back(info.st_dev);
    ::syncfs(fd.get());
  }
}

std::string fileErrorReason(int code) { return errnoText(code); }

std::string fileSystemErrorText(const fs::filesystem_error& error) {
  return "No se pudo usar " + error.path1().string() + ": " + errnoText(error.code().value()) + ".";
}

std::optional<FileStamp> readFileStamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.writeTime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.sizeLow = static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size));
  return stamp;
}

}  // namespace base
