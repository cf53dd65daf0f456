// Memory for a document's tree in whole pages, handed out ready to write and reused between
// the documents of one thread. A fresh process then pays one mapping call per block instead
// of a page fault per page, and a warm one neither maps nor faults.
#pragma once

#include <cstddef>

namespace md {

class PageBlock {
public:
  PageBlock() = default;
  explicit PageBlock(std::size_t bytes);  // at least bytes; throws std::bad_alloc
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  ~PageBlock();  // small blocks go back to this thread's spares, the rest to the system

  // At least bytes, contents kept; the block may move. False when out of memory.
  bool grow(std::size_t bytes);
  // Gives back the pages past bytes when that frees much.
  void trim(std::size_t bytes);

  char* data() const { return base; }
  std::size_t size() const { return length; }

private:
  char* base = nullptr;
  std::size_t length = 0;
};

}  // namespace md
