/*
 * Runs the atomic file writer against real scratch folders, then checks the bytes of the target
 * and which names are left beside it. Temporary names carry the writer's process id, so some tests
 * build them with this process's id, its parent's or that of a child that has ended. One test
 * writes from a forked child because it lowers a limit of the whole process. The last tests cover
 * file stamps and the Spanish text made from file system errors.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

#include "base/error_text.h"
#include "base/files.h"
#include "tests/base/scratch_folder.h"

namespace {

// True when the folder holds that one entry and nothing else. An empty folder gives false, because
// the count stays 0.
bool onlyFile(const std::filesystem::path& folder, const std::string& name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != name) return false;
    ++count;
  }
  return count == 1;
}

// Returns the message of a failed write, or an empty string when the write succeeds. Exceptions
// not derived from std::runtime_error pass through and fail the test.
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
  // The new content is shorter than the old, so any old bytes left at the end would show. Its
  // length is given because of the NUL inside: 3 + 1 + 5 = 9.
  base::writeFileAtomically(target, std::string("new\0bytes", 9));
  EXPECT_EQ(readBytes(target), std::string("new\0bytes", 9));
  EXPECT_TRUE(onlyFile(folder.path(), "doc.docx"));
  base::writeFileAtomically(target, "");
  EXPECT_EQ(readBytes(target), "");
}

TEST(WriteFileAtomically, MissingFolderCannotBeCreated) {
  ScratchFolder folder;
  EXPECT_EQ(failureOf(folder / "missing/doc.html", "x"), "No se pudo crear el archivo de destino.");
  try {
    // what() above is the general sentence; detailed() adds the reason to it.
    base::writeFileAtomically(folder / "missing/doc.html", "x");
  } catch (const base::FileError& error) {
    EXPECT_EQ(error.detailed(), "No se pudo crear el archivo de destino: no existe.");
  }
}

TEST(WriteFileAtomically, FailedReplaceKeepsTargetAndLeavesNoTemporary) {
  ScratchFolder folder;
  const auto target = folder / "busy";
  std::filesystem::create_directory(target);  // a non-empty folder cannot be replaced by a file
  writeBytes(target / "inside", "kept");
  EXPECT_EQ(failureOf(target, "new"), "No se pudo reemplazar el destino.");
  EXPECT_EQ(readBytes(target / "inside"), "kept");
  EXPECT_TRUE(onlyFile(folder.path(), "busy"));
}

// Links, hard links and files planted under the temporary names are left alone: the write
// takes the next free name, and the planted ones are neither written nor removed.
TEST(WriteFileAtomically, NothingPlantedUnderTheTemporaryNamesIsWrittenThrough) {
  ScratchFolder folder;
  const auto target = folder / "out.html";
  writeBytes(folder / "victim", "untouched");
  const long pid = ::getpid();
  // Attempt 0 leaves no number in the name; a later attempt follows the process id after a dash,
  // as "-999" does in the next test.
  const std::string first = base::temporaryNameFor("out.html", pid, 0);
  EXPECT_EQ(first, "out.html." + std::to_string(pid) + ".tessuro.tmp");
  // The three planted names take attempts 0, 1 and 2, so the first free one is attempt 3. The
  // victim can be reached through two of them, the symbolic link and the hard link.
  std::filesystem::create_symlink(folder / "victim", folder / first);
  std::filesystem::create_hard_link(folder / "victim", folder / base::temporaryNameFor("out.html", pid, 1));
  writeBytes(folder / base::temporaryNameFor("out.html", pid, 2), "planted");
  base::writeFileAtomically(target, "x");
  EXPECT_EQ(readBytes(target), "x");
  EXPECT_EQ(readBytes(folder / "victim"), "untouched");
  EXPECT_EQ(readBytes(folder / base::temporaryNameFor("out.html", pid, 2)), "planted");
}

TEST(WriteFileAtomically, TemporaryNamesFitTheNameLimit) {
  for (const std::string& name : {std::string(255, 'x'), std::string(245, 'y') + ".html", "z" + std::string(127, '\xC3') + "."}) {
    // The suffix takes 24 bytes here, which leaves 231 of the 255 for the start of the name.
    const std::string temporary = base::temporaryNameFor(name, 4194304, 999);
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_TRUE(temporary.ends_with(".4194304-999.tessuro.tmp")) << temporary;
  }
  // Cut at a character, never inside one.
  std::string enes;
  while (enes.size() < 255) enes += "ñ";
  const std::string cut = base::temporaryNameFor(enes, 1, 0);
  // Each ñ is two bytes, so an even length means that none was halved. The suffix has 14 bytes and
  // leaves 241, an odd number: a cut that only counted bytes would split a character.
  EXPECT_EQ(cut.substr(0, cut.size() - std::string(".1.tessuro.tmp").size()).size() % 2, 0u);
}

// What a killed run left is removed by the next write into its folder; what a live run is
// writing, and other people's files, stay.
TEST(WriteFileAtomically, LeftoversOfKilledRunsAreRemoved) {
  ScratchFolder folder;
  // The child ends at once and is then waited for. Without the wait it would stay as a zombie, and
  // its id would still belong to an existing process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::_Exit(0);
  ::waitpid(child, nullptr, 0);  // a process id that is gone
  const std::string dead = base::temporaryNameFor("a.html", child, 0), deadAgain = base::temporaryNameFor("b.docx", child, 3);
  // The parent is certainly running and is not this process, so its file stands for another live
  // run.
  const std::string live = base::temporaryNameFor("c.html", ::getppid(), 0);
  // The last name carries the dead id too, but lacks the ".tessuro" part that marks our
  // temporaries.
  for (const std::string& name : {dead, deadAgain, live, std::string("notas.") + std::to_string(child) + ".tmp"})
    writeBytes(folder / name, "half");
  base::writeFileAtomically(folder / "nuevo.html", "x");
  EXPECT_FALSE(std::filesystem::exists(folder / dead));
  EXPECT_FALSE(std::filesystem::exists(folder / deadAgain));
  EXPECT_TRUE(std::filesystem::exists(folder / live));
  EXPECT_TRUE(std::filesystem::exists(folder / ("notas." + std::to_string(child) + ".tmp")));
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
    // By default this signal would kill the child at the limit. Ignored, it lets the write of 5000
    // bytes fail with an error once 1000 are reached.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = failureOf(target, std::string(5000, 'x'));
    // A failed check inside the child would not reach the parent's test results, so the outcome
    // travels as the exit code.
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
  // The size stays at 3 bytes, so only the time can reveal this change. The difference of 1500
  // below also fixes the unit of writeTime as nanoseconds.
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
  // Built by hand because a real refusal depends on the user running the tests; root would not get
  // one.
  const std::filesystem::filesystem_error denied("x", "/raiz/informe.html", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(base::fileSystemErrorText(denied), "No se pudo usar /raiz/informe.html: no hay permiso.");
}

}  // namespace
