#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

#include "base/files.h"
#include "tests/base/scratch_folder.h"

namespace {

bool onlyFile(const std::filesystem::path& folder, const std::string& name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != name) return false;
    ++count;
  }
  return count == 1;
}

std::string failureOf(const std::filesystem::path& path, const std::string& bytes) {
  try {
    base::writeFileAtomically(path, bytes);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(WriteFileAtomically, ReplacesTheTargetAsAWhole) {
  ScratchFolder folder;
  const auto target = folder / "doc.docx";
  writeBytes(target, "old content that is longer");
  base::writeFileAtomically(target, std::string("new\0bytes", 9));
  EXPECT_EQ(readBytes(target), std::string("new\0bytes", 9));
  EXPECT_TRUE(onlyFile(folder.path(), "doc.docx"));
  base::writeFileAtomically(target, "");
  EXPECT_EQ(readBytes(target), "");
}

TEST(WriteFileAtomically, MissingFolderCannotBeCreated) {
  ScratchFolder folder;
  EXPECT_EQ(failureOf(folder / "missing/doc.html", "x"), "No se pudo crear el archivo de destino.");
}

TEST(WriteFileAtomically, FailedReplaceKeepsTargetAndLeavesNoTemporary) {
  ScratchFolder folder;
  const auto target = folder / "busy";
  std::filesystem::create_directory(target);  // a non-empty folder cannot be replaced by a file
  writeBytes(target / "inside", "kept");
  EXPECT_EQ(failureOf(target, "new"),
            "No se pudo reemplazar el destino. Comprueba que no esté abierto en otro programa.");
  EXPECT_EQ(readBytes(target / "inside"), "kept");
  EXPECT_TRUE(onlyFile(folder.path(), "busy"));
}

TEST(WriteFileAtomically, LinkUnderTheTemporaryNameIsNotFollowed) {
  ScratchFolder folder;
  const auto target = folder / "out.html";
  writeBytes(folder / "victim", "untouched");
  std::filesystem::create_symlink(folder / "victim", target.string() + "." + std::to_string(::getpid()) + ".tmp");
  EXPECT_EQ(failureOf(target, "x"), "No se pudo crear el archivo de destino.");
  EXPECT_EQ(readBytes(folder / "victim"), "untouched");
}

// A write that fails half way (here the file size limit of the process) leaves the old
// target and no temporary file. Runs in a child so the limit stays there.
TEST(WriteFileAtomically, FailedWriteKeepsTarget) {
  ScratchFolder folder;
  const auto target = folder / "doc.docx";
  writeBytes(target, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = failureOf(target, std::string(5000, 'x'));
    std::_Exit(message == "No se pudo guardar el archivo completo." ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readBytes(target), "old");
  EXPECT_TRUE(onlyFile(folder.path(), "doc.docx"));
}

TEST(FileStamp, SeesTimeAndSizeChanges) {
  ScratchFolder folder;
  const auto file = folder / "a.md";
  writeBytes(file, "abc");
  const auto first = base::readFileStamp(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sizeLow, 3u);
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::nanoseconds(1500));
  const auto touched = base::readFileStamp(file);
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->writeTime - first->writeTime, 1500);
  EXPECT_FALSE(base::readFileStamp(folder / "missing"));
}

TEST(FileSystemError, SpeaksSpanishAndNamesTheFile) {
  ScratchFolder folder;
  writeBytes(folder / "archivo", "x");
  const std::filesystem::path inside = folder / "archivo" / "sub";
  try {
    std::filesystem::create_directories(inside);
    FAIL() << "a folder inside a file";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_EQ(base::fileSystemErrorText(error),
              "No se pudo usar " + inside.string() + ": una parte de la ruta no es una carpeta.");
  }
  const std::filesystem::filesystem_error denied("x", "/raiz/informe.html", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(base::fileSystemErrorText(denied), "No se pudo usar /raiz/informe.html: no hay permiso.");
}

}  // namespace
