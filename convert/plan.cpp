#include "convert/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "base/ascii.h"
#include "base/error_text.h"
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

// Every Markdown file under a folder, sorted, relative to it. A sub-folder that cannot be read
// is skipped with a note; links to folders are not followed.
std::vector<fs::path> markdownUnder(const fs::path& folder, const fs::path& given, std::vector<Problem>& notes,
                                    std::error_code& error) {
  std::vector<fs::path> found;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    std::error_code open;
    fs::directory_iterator it(current, open);
    if (open) {
      if (current == folder) {
        error = open;
        return {};
      }
      const fs::path shown = given / current.lexically_relative(folder);
      notes.push_back({shownPath(shown), "no se pudo leer la subcarpeta «" + shownPath(shown) + "» (" +
                                             base::errnoText(open.value()) + "): sus documentos no se convierten."});
      continue;
    }
    for (const fs::directory_iterator end; it != end; it.increment(open)) {
      std::error_code ignored;
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        pending.push_back(it->path());
      else if (isMarkdownFile(it->path()) && it->is_regular_file(ignored))
        found.push_back(it->path().lexically_relative(folder));
      if (open) break;
    }
    if (open)
      notes.push_back({shownPath(given), "no se pudo leer del todo la carpeta «" + shownPath(given / current.lexically_relative(folder)) +
                                             "» (" + base::errnoText(open.value()) + ")."});
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The deepest folder that holds every input (a folder input counts as itself), so that the
// outputs keep the inputs' paths below it.
fs::path commonFolder(const std::vector<fs::path>& inputs) {
  std::optional<fs::path> common;
  for (const fs::path& input : inputs) {
    std::error_code error;
    const fs::path folder = fs::is_directory(input, error) ? input : input.parent_path();
    if (!common) {
      common = folder;
      continue;
    }
    fs::path shared;
    for (auto a = common->begin(), b = folder.begin(); a != common->end() && b != folder.end() && *a == *b; ++a, ++b)
      shared /= *a;
    common = shared;
  }
  return common.value_or(fs::path("/"));
}

// Why an input file cannot be taken: not there, or not reachable (with the system's reason);
// empty when it exists.
std::string missingInput(const fs::path& given) {
  struct stat info {};
  if (::stat(given.c_str(), &info) == 0) return {};
  if (errno == ENOENT) return "No se encontró el documento «" + shownPath(given) + "».";
  return "No se pudo llegar al documento «" + shownPath(given) + "»: " + base::errnoText(errno) + ".";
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
    if (const std::string missing = missingInput(input); !missing.empty())
      plan.problems.push_back({shownPath(input), missing});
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
    std::vector<fs::path> inputs;
    for (const fs::path& given : request.inputs) {
      fs::path input = fs::absolute(given, error).lexically_normal();
      if (!input.has_filename() && input != input.root_path()) input = input.parent_path();  // "docs/"
      inputs.push_back(std::move(input));
    }
    const fs::path common = commonFolder(inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const fs::path& given = request.inputs[i];
      const fs::path& input = inputs[i];
      // Below -o, an input keeps its place relative to the folder all inputs share.
      const fs::path place = folder ? *folder / input.lexically_relative(common) : input;
      if (fs::is_directory(input, error)) {
        std::error_code walk;
        const std::vector<fs::path> files = markdownUnder(input, given, plan.notes, walk);
        if (walk)
          plan.problems.push_back({shownPath(given), "No se pudo recorrer la carpeta «" + shownPath(given) + "»: " + base::errnoText(walk.value()) + "."});
        else if (files.empty())
          plan.problems.push_back({shownPath(given), "La carpeta «" + shownPath(given) + "» no contiene documentos Markdown (.md, .markdown)."});
        for (const fs::path& relative : files) {
          fs::path output = place / relative;
          output.replace_extension(ext);
          plan.jobs.push_back({input / relative, output.lexically_normal(), format, shownPath(given / relative)});
        }
      } else if (const std::string missing = missingInput(given); !missing.empty()) {
        plan.problems.push_back({shownPath(given), missing});
      } else {
        fs::path output = place;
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
