#include "md/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <new>
#include <utility>

namespace md {
namespace {

// Blocks up to this size are kept for the next document of the thread, eight at most: a parse
// takes four (nodes, copy of the source, rewritten text and the stack of open nodes) and the
// raw HTML pass two more while the old ones live. Every block given back to the system costs
// the other threads a TLB shootdown, so a batch should not give any back.
constexpr std::size_t kSpareLimit = std::size_t{8} << 20;
// Past this size the kernel is asked for huge pages: one fault per 2 MiB when a block grows.
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t roundUp(std::size_t bytes) {
  const std::size_t page = pageSize();
  return (bytes + page - 1) / page * page;
}

struct Spares {
  std::array<std::pair<char*, std::size_t>, 8> blocks{};
  ~Spares() {
    for (auto& [base, length] : blocks) {
      if (base != nullptr) munmap(base, length);
    }
  }
};

thread_local Spares spares;

// Writes the pages of a small block in now, in one call: cheaper than taking their faults
// one by one. A large block takes huge pages as they are touched instead, so that room
// reserved on a guess costs nothing until it is used.
void populate(char* at, std::size_t length) {
  if (length >= kHugeFrom) {
    madvise(at, length, MADV_HUGEPAGE);
    return;
  }
#ifdef MADV_POPULATE_WRITE
  madvise(at, length, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

PageBlock::PageBlock(std::size_t bytes) {
  const std::size_t wanted = roundUp(bytes == 0 ? 1 : bytes);
  // The smallest spare that fits.
  std::pair<char*, std::size_t>* best = nullptr;
  for (auto& spare : spares.blocks) {
    if (spare.first != nullptr && spare.second >= wanted && (best == nullptr || spare.second < best->second)) best = &spare;
  }
  if (best != nullptr) {
    base = std::exchange(best->first, nullptr);
    length = std::exchange(best->second, 0);
    return;
  }
  void* mapped = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  base = static_cast<char*>(mapped);
  length = wanted;
  populate(base, length);
}

PageBlock::PageBlock(PageBlock&& other) noexcept
    : base(std::exchange(other.base, nullptr)), length(std::exchange(other.length, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    PageBlock gone(std::move(*this));
    base = std::exchange(other.base, nullptr);
    length = std::exchange(other.length, 0);
  }
  return *this;
}

PageBlock::~PageBlock() {
  if (base == nullptr) return;
  if (length <= kSpareLimit) {
    // Replace the smallest spare (or an empty slot) when this block is larger.
    auto* smallest = &spares.blocks[0];
    for (auto& spare : spares.blocks) {
      if (spare.second < smallest->second) smallest = &spare;
    }
    if (smallest->second < length) {
      if (smallest->first != nullptr) munmap(smallest->first, smallest->second);
      *smallest = {base, length};
      return;
    }
  }
  munmap(base, length);
}

bool PageBlock::grow(std::size_t bytes) {
  if (bytes <= length) return true;
  const std::size_t wanted = roundUp(bytes);
  void* moved = mremap(base, length, wanted, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return false;
  char* grown = static_cast<char*>(moved);
  if (wanted >= kHugeFrom) {
    madvise(grown, wanted, MADV_HUGEPAGE);  // a doubling often stays half unused
  } else {
    populate(grown + length, wanted - length);
  }
  base = grown;
  length = wanted;
  return true;
}

void PageBlock::trim(std::size_t bytes) {
  const std::size_t kept = roundUp(bytes == 0 ? 1 : bytes);
  if (kept >= length || length - kept < (std::size_t{64} << 10)) return;
  munmap(base + kept, length - kept);
  length = kept;
}

}  // namespace md
