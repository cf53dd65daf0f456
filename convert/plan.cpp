#include "convert/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "base/ascii.h"
#include "base/utf.h"

namespace convert {
namespace fs = std::filesystem;
namespace {

std::string shownPath(const fs::path& p) { return base::sanitizeUtf8(p.native()); }

// The absolute path with "..", "." and existing links resolved, in lower case: two spellings of
// one file give one key even on a file system that ignores case.
std::string nameKey(const fs::path& p) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(p, error), error);
  if (error) resolved = fs::absolute(p, error).lexically_normal();
  return base::lowerAscii(resolved.native());
}

struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};

std::optional<FileId> fileId(const fs::path& p) {
  struct stat s {};
  if (::stat(p.c_str(), &s) != 0) return std::nullopt;
  return FileId{s.st_dev, s.st_ino};
}

// What the refusal compares for one path: its name key and, when it exists, the file it is.
struct Identity {
  std::string key;
  std::optional<FileId> id;
};

// Identities for the many files of one batch with at most one lstat each: every folder is
// resolved once, and only a file name that is itself a link costs more.
class Identities {
public:
  Identity operator()(const fs::path& p) {
    std::error_code error;
    const fs::path absolute = fs::absolute(p, error).lexically_normal();
    const std::string name = base::lowerAscii(absolute.filename().native());
    if (name.empty() || name == "." || name == "..") return {nameKey(p), fileId(p)};
    auto [at, added] = folders.try_emplace(absolute.parent_path());
    if (added) at->second = {nameKey(absolute.parent_path()), fs::is_directory(absolute.parent_path(), error)};
    const auto& [folderKey, folderExists] = at->second;
    // A new output folder holds nothing yet: its files need no look.
    struct stat s {};
    const bool exists = folderExists && ::lstat(p.c_str(), &s) == 0;
    if (exists && S_ISLNK(s.st_mode)) return {nameKey(p), fileId(p)};
    std::optional<FileId> id;
    if (exists) id = FileId{s.st_dev, s.st_ino};
    return {folderKey + (folderKey.ends_with('/') ? "" : "/") + name, id};
  }

private:
  std::map<fs::path, std::pair<std::string, bool>> folders;  // key, and whether it exists
};

// Every Markdown file under a folder, sorted, relative to it. Unreadable sub-folders are skipped.
std::vector<fs::path> markdownUnder(const fs::path& folder, std::error_code& error) {
  std::vector<fs::path> found;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (isMarkdownFile(it->path()) && it->is_regular_file(ignored)) found.push_back(it->path().lexically_relative(folder));
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool endsWithSeparator(const fs::path& p) {
  const std::string& s = p.native();
  return !s.empty() && s.back() == '/';
}

}  // namespace

bool sameFile(const fs::path& a, const fs::path& b) {
  const auto ia = fileId(a), ib = fileId(b);
  if (ia && ib && *ia == *ib) return true;
  return nameKey(a) == nameKey(b);
}

Plan planJobs(const Request& request) {
  Plan plan;
  std::error_code error;
  const bool toStdout = request.output && *request.output == "-";
  const bool singleFile = request.inputs.size() == 1 && !fs::is_directory(request.inputs.front(), error);
  const bool outputIsFolder = request.output && !toStdout &&
                              (endsWithSeparator(*request.output) || fs::is_directory(*request.output, error));

  if (toStdout && !singleFile) throw UsageError("La salida estándar (-o -) admite un solo documento, no varios ni una carpeta.");
  if (singleFile && request.output && !outputIsFolder) {
    // One document into one named file.
    const std::optional<Format> format = request.format ? request.format : formatOfExtension(*request.output);
    if (!format)
      throw UsageError(toStdout ? "Con -o - indica el formato con --to."
                                : "No se puede deducir el formato de «" + shownPath(*request.output) +
                                      "»: usa la extensión .docx, .html, .htm, .rtf o .pdf, o indica --to.");
    const fs::path& input = request.inputs.front();
    if (!fs::exists(input, error))
      plan.problems.push_back({shownPath(input), "No se encontró el documento «" + shownPath(input) + "»."});
    else
      plan.jobs.push_back({fs::absolute(input, error), toStdout ? fs::path("-") : fs::absolute(*request.output, error),
                           *format, shownPath(input)});
  } else {
    if (!request.format)
      throw UsageError(request.output ? "Con varias entradas o una carpeta, -o es la carpeta de salida: indica el formato con --to."
                                      : "Sin -o, indica el formato con --to.");
    const Format format = *request.format;
    const std::string ext(extensionOf(format));
    const std::optional<fs::path> folder = request.output ? std::optional(fs::absolute(*request.output, error)) : std::nullopt;
    for (const fs::path& given : request.inputs) {
      const fs::path input = fs::absolute(given, error);
      if (fs::is_directory(input, error)) {
        std::error_code walk;
        const std::vector<fs::path> files = markdownUnder(input, walk);
        if (walk)
          plan.problems.push_back({shownPath(given), "No se pudo recorrer la carpeta «" + shownPath(given) + "»: " + walk.message() + "."});
        else if (files.empty())
          plan.problems.push_back({shownPath(given), "La carpeta «" + shownPath(given) + "» no contiene documentos Markdown (.md, .markdown)."});
        for (const fs::path& relative : files) {
          fs::path output = (folder ? *folder / relative : input / relative);
          output.replace_extension(ext);
          plan.jobs.push_back({input / relative, output, format, shownPath(given / relative)});
        }
      } else if (!fs::exists(input, error)) {
        plan.problems.push_back({shownPath(given), "No se encontró el documento «" + shownPath(given) + "»."});
      } else {
        fs::path output = folder ? *folder / input.filename() : input;
        output.replace_extension(ext);
        plan.jobs.push_back({input, output, format, shownPath(given)});
      }
    }
  }

  // No output may replace an input, and no two documents may write the same file.
  Identities identify;
  std::set<std::string> inputNames;
  std::set<FileId> inputIds;
  for (const Job& job : plan.jobs) {
    Identity input = identify(job.input);
    inputNames.insert(std::move(input.key));
    if (input.id) inputIds.insert(*input.id);
  }
  std::map<std::string, std::string> written;  // output key -> the document that writes it
  std::vector<Job> kept;
  for (Job& job : plan.jobs) {
    if (job.output == "-") {
      kept.push_back(std::move(job));
      continue;
    }
    const Identity output = identify(job.output);
    const std::string& key = output.key;
    if (inputNames.contains(key) || (output.id && inputIds.contains(*output.id))) {
      plan.problems.push_back({job.shown, "La salida «" + shownPath(job.output) +
                                              "» es un documento de entrada: elige otra para conservar el Markdown original."});
    } else if (auto [at, added] = written.emplace(key, job.shown); !added) {
      plan.problems.push_back({job.shown, "La salida «" + shownPath(job.output) + "» ya la escribe «" + at->second + "»."});
    } else {
      kept.push_back(std::move(job));
    }
  }
  plan.jobs = std::move(kept);
  return plan;
}

}  // namespace convert
