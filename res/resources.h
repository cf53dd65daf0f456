// Files carried inside the executable, looked up by resource id.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace res {

// The bytes of resource id; nothing when the executable does not carry it.
std::optional<std::string_view> find(int id);

namespace detail {
struct Blob {
  int id;
  const char* begin;
  const char* end;
};
extern const Blob kBlobs[];
extern const std::size_t kBlobCount;
}  // namespace detail

}  // namespace res
