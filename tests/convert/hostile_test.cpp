// The converter attacked as an attacker and as a careless user would: outputs that are not
// plain files, planted temporary names, names at the length limit, documents that try to drive
// the terminal, killed batches, and failures that must say in Spanish what went wrong.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/convert/program_run.h"

namespace {

using namespace program_run;

bool isRoot() { return ::geteuid() == 0; }

std::size_t temporariesUnder(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder)) count += e.path().filename().string().ends_with(".tmp");
  return count;
}

TEST(ConvertHostile, DevicesAndPipesAreWrittenInPlaceAndLinksThroughToTheirTarget) {
  const Scratch s;
  const fs::path in = s.write("a.md", "# Hola\n");
  // A character device of our own (the system's null device), never the system's node itself.
  if (isRoot()) {
    ASSERT_EQ(::mknod((s.root / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const Result r = tessuro("--export " + q(in) + " -o " + q(s.root / "null") + " --to html");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::is_character_file(s.root / "null"));
  }
  EXPECT_EQ(tessuro("--export " + q(in) + " -o /dev/null --to html").code, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Standard output redirected to a file, named as /dev/stdout.
  Result r = shell(q(TESSURO_EXECUTABLE) + " --export " + q(in) + " -o /dev/stdout --to html > " + q(s.root / "redirigido.html") + " 2>&1");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(slurp(s.root / "redirigido.html").find("<h1"), std::string::npos);
  // A pipe: its reader gets the bytes.
  ASSERT_EQ(::mkfifo((s.root / "tuberia").c_str(), 0600), 0);
  r = shell("(cat " + q(s.root / "tuberia") + " > " + q(s.root / "leido.html") + " &) ; " + q(TESSURO_EXECUTABLE) + " --export " + q(in) +
            " -o " + q(s.root / "tuberia") + " --to html 2>&1; sleep 0.2");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_fifo(s.root / "tuberia"));
  EXPECT_NE(slurp(s.root / "leido.html").find("<h1"), std::string::npos);

  // A link: its target is replaced beside the target; the link stays a link.
  fs::create_directories(s.root / "real");
  s.write("real/destino.html", "viejo");
  fs::create_symlink(s.root / "real/destino.html", s.root / "enlace.html");
  r = tessuro("--export " + q(in) + " -o " + q(s.root / "enlace.html"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink(s.root / "enlace.html"));
  EXPECT_NE(slurp(s.root / "real/destino.html").find("<h1"), std::string::npos);
  EXPECT_EQ(temporariesUnder(s.root), 0u);
  // A link to nothing, and a folder where a file should go, are refused with the reason.
  fs::create_symlink(s.root / "no-existe.html", s.root / "roto.html");
  r = tessuro("--export " + q(in) + " -o " + q(s.root / "roto.html"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("es un enlace simbólico a un archivo que no existe"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(s.root / "no-existe.html"));
  fs::create_directories(s.root / "salida/a.html");
  s.write("b.md", "# B\n");
  r = tessuro("--export " + q(in) + " " + q(s.root / "b.md") + " -o " + q(s.root / "salida") + " --to html");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("a.md: error: «" + (s.root / "salida/a.html").string() + "»: No se pudo reemplazar el destino: es una carpeta."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Comprueba"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(s.root / "salida/b.html"));
}

TEST(ConvertHostile, PlantedTemporaryNamesAreNeverWrittenThrough) {
  const Scratch s;
  const fs::path victim = s.write("victima.md", "# Víctima\n");
  s.write("otra", "intacta");
  const std::string out = q(s.root / "out.html");
  // The launcher execs the converter: the shell's pid is the writer's. Every name the writer
  // could try first is planted: the old form, hard links, a symbolic link, a plain file.
  const Result r = shell("cd " + q(s.root) + " && sh -c 'ln victima.md out.html.$$.tmp; ln victima.md out.html.$$.tessuro.tmp; " +
                         "ln -s otra out.html.$$-1.tessuro.tmp; echo planted > out.html.$$-2.tessuro.tmp; exec " + q(TESSURO_EXECUTABLE) +
                         " --export victima.md -o out.html' 2>&1");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(slurp(victim), "# Víctima\n");
  EXPECT_EQ(slurp(s.root / "otra"), "intacta");
  EXPECT_NE(slurp(s.root / "out.html").find("<h1"), std::string::npos);
}

TEST(ConvertHostile, NamesUpToTheLimitAndPermissionsAndOwnerKept) {
  const Scratch s;
  const fs::path in = s.write("a.md", "# A\n");
  std::string accents;
  while (accents.size() < 250) accents += "ñ";  // 250 bytes, cut at a character
  for (const std::string& name : {std::string(245, 'x') + ".html", std::string(250, 'y') + ".html", accents + ".rtf"}) {
    const Result r = tessuro("--export " + q(in) + " -o " + q(s.root / name));
    EXPECT_EQ(r.code, 0) << name.size() << ": " << r.out;
    EXPECT_TRUE(fs::exists(s.root / name)) << name.size();
  }
  EXPECT_EQ(temporariesUnder(s.root), 0u);
  const fs::path kept = s.write("privado.html", "viejo");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  if (isRoot()) {
    ASSERT_EQ(::chown(kept.c_str(), 1234, 5678), 0);
  }
  ASSERT_EQ(tessuro("--export " + q(in) + " -o " + q(kept)).code, 0);
  struct stat info {};
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  if (isRoot()) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
  }
  EXPECT_NE(slurp(kept).find("<h1"), std::string::npos);
}

TEST(ConvertHostile, DocumentsAndNamesCannotDriveTheTerminal) {
  const Scratch s;
  const fs::path in = s.write("a.md", "![x](<\x1b]0;PWNED\x07\x1b[2J rojo.png>)\n\n$\\foo\x1b[31m$\n");
  const fs::path forged = s.write("inyectado\nfalso: error: inyectado.md", "![y](falta.png)\n");
  const Result r = tessuro("--export " + q(in) + " " + q(forged) + " -o " + q(s.root / "salida") + " --to html");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\x1b]0;PWNED\\x07\\x1b[2J rojo.png"), std::string::npos) << r.out;
  // One warning is one line: the forged name cannot start a line of its own.
  EXPECT_EQ(r.out.find("\nfalso: error:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("inyectado\\nfalso: error: inyectado.md:1: aviso:"), std::string::npos) << r.out;
  // A wrong option is quoted the same way.
  const Result usage = tessuro(std::string("--export a.md --\x1b[2Jx"));
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.out.find('\x1b'), std::string::npos) << usage.out;
}

TEST(ConvertHostile, FailuresSaySpanishWhatWentWrong) {
  const Scratch s;
  const fs::path in = s.write("a.md", "# A\n");
  fs::create_directories(s.root / "vacia");
  struct Case {
    std::string command;
    const char* expected;
  };
  std::vector<Case> cases = {
      {"--export " + q(in) + " -o /dev/full --to html", "a.md: error: «/dev/full»: No se pudo escribir en el destino: no queda espacio en el disco."},
      {"--export " + q(in) + " -o " + q(s.root / (std::string(300, 'n') + ".html")), "el nombre es demasiado largo"},
      {"--export " + q(s.root / "falta.md") + " -o " + q(s.root / "x.html"), "No se encontró el documento"},
      {"--export " + q(s.root / "vacia") + " -o " + q(s.root / "x.html") + " --to html", "no contiene documentos Markdown"},
  };
  for (const Case& c : cases) {
    const Result r = tessuro(c.command);
    EXPECT_EQ(r.code, 1) << c.command;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
  // Too many open files: the process may open only a handful.
  Result r = shell("ulimit -n 6; " + q(TESSURO_EXECUTABLE) + " --export " + q(in) + " -o " + q(s.root / "pocos.html") + " 2>&1");
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(r.out.find("hay demasiados archivos abiertos") != std::string::npos || r.out.empty()) << r.out;
  EXPECT_EQ(r.out.find("Too many"), std::string::npos) << r.out;
  if (!isRoot()) GTEST_SKIP() << "the rest changes users and mounts";
  // Permission: a user who may not read the input, nor write the output folder.
  const fs::path locked = s.write("cerrado/b.md", "# B\n");
  fs::permissions(locked, fs::perms::owner_read);
  fs::create_directories(s.root / "sin-permiso");
  fs::permissions(s.root, fs::perms::all);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // Where that user cannot even start the program (a root folder only root may enter, as in a
  // bare chroot), there is nothing of ours to check.
  if (shell(nobody + q(TESSURO_EXECUTABLE) + " --version >/dev/null 2>&1").code != 0)
    GTEST_SKIP() << "an unprivileged user cannot run " << TESSURO_EXECUTABLE << " here";
  r = shell(nobody + q(TESSURO_EXECUTABLE) + " --export " + q(locked) + " -o " + q(s.root / "b.html") + " 2>&1");
  EXPECT_NE(r.out.find("b.md: error: No se pudo abrir el archivo: no hay permiso."), std::string::npos) << r.out;
  r = shell(nobody + q(TESSURO_EXECUTABLE) + " --export " + q(in) + " -o " + q(s.root / "sin-permiso/a.html") + " 2>&1");
  EXPECT_NE(r.out.find("No se pudo crear el archivo de destino: no hay permiso."), std::string::npos) << r.out;
  // A sub-folder that cannot be read is skipped with a warning, the rest converted.
  s.write("arbol/uno.md", "# 1\n");
  s.write("arbol/cerrada/dos.md", "# 2\n");
  fs::permissions(s.root / "arbol/cerrada", fs::perms::none);
  r = shell(nobody + q(TESSURO_EXECUTABLE) + " --export " + q(s.root / "arbol") + " -o " + q(s.root / "sin-permiso-no") + " --to html 2>&1");
  fs::permissions(s.root / "arbol/cerrada", fs::perms::all);
  EXPECT_NE(r.out.find("aviso: no se pudo leer la subcarpeta «" + (s.root / "arbol/cerrada").string() + "» (no hay permiso)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Escritos 1 de 1 documento, con 1 aviso"), std::string::npos) << r.out;
  // A read-only file system: a tmpfs mounted read-only in a mount namespace of its own. The
  // mount is tried alone first; where it cannot be made (no mount namespaces, or a chroot whose
  // root is no mount point, so unshare cannot make the namespace's mounts private) there is
  // nothing of ours to check, and the skip says why.
  fs::create_directories(s.root / "solo-lectura");
  const std::string readOnly = "unshare -m sh -c 'mount -t tmpfs -o ro none " + q(s.root / "solo-lectura") + " && ";
  const Result mounted = shell(readOnly + "echo montado' 2>&1");
  if (mounted.out != "montado\n") GTEST_SKIP() << "a read-only tmpfs cannot be mounted here: " << mounted.out;
  r = shell(readOnly + q(TESSURO_EXECUTABLE) + " --export " + q(in) + " -o " + q(s.root / "solo-lectura/a.html") + "' 2>&1");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("No se pudo crear el archivo de destino: el sistema de archivos es de solo lectura."), std::string::npos) << r.out;
}

// Memory running out in our code is that document's error, in Spanish. The PDF engine's output
// callback runs inside cairo, and a std::bad_alloc crossing cairo's C frames ended the program
// ("terminate called"). Under an address-space limit the libraries below us also fail on their
// own: GLib aborts by design when an allocation or a thread fails, and a C library may crash on
// an allocation it does not check; which one is hit first varies from run to run, so those
// endings are not counted against us here.
TEST(ConvertHostile, RunningOutOfAddressSpaceIsAnErrorNotACrash) {
  const Scratch s;
  std::string links;
  for (int i = 0; i < 80000; ++i) links += "www.a.com ";
  const fs::path in = s.write("enlaces.md", links + "\n");
  for (const int megabytes : {250, 300, 350}) {
    const fs::path out = s.root / ("enlaces-" + std::to_string(megabytes) + ".pdf");
    const Result r = shell("ulimit -v " + std::to_string(megabytes * 1024) + "; env -u DISPLAY " + q(TESSURO_EXECUTABLE) + " --export " + q(in) +
                           " -o " + q(out) + " -j 1 2>&1");
    EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << megabytes << " MB: " << r.out;
    if (r.code == 0) {
      EXPECT_TRUE(slurp(out).ends_with("%%EOF\n")) << megabytes << " MB";
    } else if (r.code == 1) {
      EXPECT_NE(r.out.find("enlaces.md: error: No hay memoria suficiente"), std::string::npos) << megabytes << " MB: " << r.out;
      EXPECT_FALSE(fs::exists(out)) << megabytes << " MB";
    }
  }
}

TEST(ConvertHostile, InputsInSeveralFoldersKeepTheirPlaceAndRepeatsAreOneLine) {
  const Scratch s;
  s.write("a/README.md", "# A\n");
  std::string pictures;
  for (int i = 0; i < 150; ++i) pictures += "![p](falta.png)\n\n";
  s.write("b/README.md", pictures);
  const Result r = tessuro("--export " + q(s.root / "a/README.md") + " " + q(s.root / "b/README.md") + " -o " + q(s.root / "out") + " --to html");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::exists(s.root / "out/a/README.html"));
  EXPECT_TRUE(fs::exists(s.root / "out/b/README.html"));
  EXPECT_NE(r.out.find("README.md:1: aviso: no se pudo leer la imagen «falta.png»; queda su texto alternativo. (150 veces, en las líneas 1, 3, 5, 7, 9…)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;  // the warning and the summary
  EXPECT_NE(r.out.find("con 150 avisos"), std::string::npos) << r.out;
}

// Batches killed at any moment leave every output whole or absent, and the next run removes
// what the killed ones left half written.
TEST(ConvertHostile, KilledBatchesLeaveWholeFilesAndTheNextRunCleansUp) {
  const Scratch s;
  std::string big;
  for (int i = 0; i < 4000; ++i) big += "Párrafo " + std::to_string(i) + " con **negrita** y $x^" + std::to_string(i) + "$.\n\n";
  for (int i = 0; i < 200; ++i) s.write("lote/d" + std::to_string(i) + ".md", i % 10 == 0 ? big : "# Documento " + std::to_string(i) + "\n");
  const std::string command = q(TESSURO_EXECUTABLE) + " --export " + q(s.root / "lote") + " -o " + q(s.root / "salida") + " --to html -j 4";
  for (int round = 0; round < 8; ++round) {
    const Result r = shell("env -u DISPLAY " + command + " >/dev/null 2>&1 & p=$!; sleep 0.0" + std::to_string(2 + round * 3) +
                           "; kill -9 $p; wait $p 2>/dev/null; true");
    (void)r;
    if (!fs::exists(s.root / "salida")) continue;
    for (const auto& e : fs::directory_iterator(s.root / "salida"))
      if (e.path().extension() == ".html") {
        const std::string html = slurp(e.path());
        EXPECT_TRUE(html.ends_with("</html>")) << e.path() << " is cut at " << html.size();
      }
  }
  const Result r = tessuro("--export " + q(s.root / "lote") + " -o " + q(s.root / "salida") + " --to html");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(temporariesUnder(s.root / "salida"), 0u);
  // Another run's temporary that is still being written, and a user's own .tmp file, stay.
  s.write("salida/notas.123.tmp", "mío");
  s.write("salida/x.html." + std::to_string(::getpid()) + ".tessuro.tmp", "en curso");
  ASSERT_EQ(tessuro("--export " + q(s.root / "lote") + " -o " + q(s.root / "salida") + " --to html").code, 0);
  EXPECT_EQ(temporariesUnder(s.root / "salida"), 2u);
}

}  // namespace
