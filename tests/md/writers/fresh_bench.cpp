// What a fresh process sees: each run times one thing once and prints microseconds (wall clock, then
// the thread's processor time), so a
// driver can start one process per sample and interleave them.
//
//   bench_fresh md4c|parse|docx          the large sample, first call in this process
//   bench_fresh tree                     nodes, tree bytes and bytes per node and per input byte
//   bench_fresh file PATH [docx|html|rtf|md4c] parse a file (and write it), or only md4c's bare parse
#include "md/document.h"
#include "md/writers/html.h"
#include "md/writers/rtf.h"
#include "md/writers/word.h"
#include "selfcheck/samples.h"

#include <md4c.h>
#include <malloc.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int enterOrLeaveBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int enterOrLeaveSpan(MD_SPANTYPE, void*, void*) { return 0; }
int onText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

int bareParse(const std::string& text) {
  MD_PARSER parser{};
  parser.flags = 0x1F6C;
  parser.enter_block = enterOrLeaveBlock;
  parser.leave_block = enterOrLeaveBlock;
  parser.enter_span = enterOrLeaveSpan;
  parser.leave_span = enterOrLeaveSpan;
  parser.text = onText;
  return md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr);
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// This thread's processor time in microseconds: on a shared machine, what preemption does
// not inflate (page faults still count, as kernel time of the thread).
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

std::size_t countNodes(const md::Node& root) {
  std::size_t nodes = 0;
  md::walk(root, [&](const md::Node&, std::size_t) { ++nodes; return true; }, [](const md::Node&, std::size_t) {});
  return nodes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "md4c" || mode == "parse" || mode == "docx") {
    const std::string text = largeSample();
    const double cpu = cpuNow();
    const auto start = std::chrono::steady_clock::now();
    std::size_t sink = 0;
    if (mode == "md4c") {
      sink = static_cast<std::size_t>(bareParse(text));
    } else {
      const md::Document doc = md::parse(text);
      sink = countNodes(doc.root());
      if (mode == "docx") sink += md::writeDocx(doc, nullptr).size();
    }
    std::printf("%.1f %.1f\n", since(start), cpuNow() - cpu);
    return sink == 12345 ? 1 : 0;
  }
  if (mode == "tree") {
    const std::string text = largeSample();
    { const md::Document warm = md::parse(text); }  // per-thread scratch settles first
    const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    const md::Document doc = md::parse(text);
    const std::size_t bytes = mallinfo2().uordblks + mallinfo2().hblkhd - before + doc.heldBytes();  // mapped pages are outside malloc
    const std::size_t nodes = countNodes(doc.root());
    std::printf("input %zu bytes, %zu nodes, tree %zu bytes: %.1f per node, %.2f per input byte\n", text.size(),
                nodes, bytes, double(bytes) / double(nodes), double(bytes) / double(text.size()));
    std::printf("in use: %zu bytes: %.2f per input byte\n", doc.treeBytes(), double(doc.treeBytes()) / double(text.size()));
    return 0;
  }
  if (mode == "file" && argc > 2) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto start = std::chrono::steady_clock::now();
    if (argc > 3 && std::strcmp(argv[3], "md4c") == 0) {
      const int status = bareParse(text);
      std::printf("bare md4c %.0f ms\n", since(start) / 1000);
      return status == 0 ? 0 : 1;
    }
    md::Document doc = md::parse(text);
    std::printf("parse %.0f ms", since(start) / 1000);
    const std::string writer = argc > 3 ? argv[3] : "";
    start = std::chrono::steady_clock::now();
    std::size_t out = 0;
    if (writer == "docx") out = md::writeDocx(doc, nullptr).size();
    if (writer == "html") out = md::writeHtml(doc, nullptr, "x").size();
    if (writer == "rtf") out = md::writeRtf(doc, nullptr, 9000).rtf.size();
    if (!writer.empty()) std::printf(", %s %.0f ms (%zu bytes)", writer.c_str(), since(start) / 1000, out);
    start = std::chrono::steady_clock::now();
    doc = md::Document();
    std::printf(", release %.0f ms\n", since(start) / 1000);
    return 0;
  }
  if (mode == "dump" && argc > 3) {  // a writer's bytes, for comparing two builds
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    md::Document doc = md::parse(text);
    const std::string writer = argv[3];
    const std::string out = writer == "docx" ? md::writeDocx(doc, nullptr)
                      : writer == "html" ? md::writeHtml(doc, nullptr, "x")
                                         : md::writeRtf(doc, nullptr, 9000).rtf;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "uso: bench_fresh md4c|parse|docx|tree|file RUTA [docx|html|rtf|md4c]\n");
  return 2;
}
