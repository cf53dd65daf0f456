/*
 * Turns the page files carried by the program into files on disk. readPageFiles pairs each name
 * with a view of its bytes, and extractAssets writes those views into a folder whose name holds
 * the key it is given. The assets only point at the bytes, so whatever lookup returns must outlive
 * them. A missing component or an empty cache folder ends in an exception.
 */
#include "webhost/assets.h"

#include <stdexcept>
#include <string>

#include "base/files.h"

namespace webhost {

std::vector<Asset> readPageFiles(const std::function<std::optional<std::string_view>(int)>& lookup) {
  std::vector<Asset> assets;
  for (const PageFile& file : kPageFiles) {
    const std::optional<std::string_view> bytes = lookup(file.id);
    if (!bytes) throw std::runtime_error("Falta un componente del visor.");
    assets.push_back({file.name, *bytes});
  }
  return assets;
}

std::string_view readChannelScript(const std::function<std::optional<std::string_view>(int)>& lookup) {
  const std::optional<std::string_view> bytes = lookup(kChannelScriptId);
  if (!bytes) throw std::runtime_error("Falta un componente del visor.");
  return *bytes;
}

std::uint64_t cacheKey(const std::vector<Asset>& assets) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const Asset& asset : assets) {
    // unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 enters the hash as
    // 0xE9, not as 0xFFFFFFFFFFFFFFE9.
    for (unsigned char byte : asset.bytes) {
      hash ^= byte;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

std::filesystem::path productFolder(const std::filesystem::path& cacheHome) {
  if (cacheHome.empty()) throw std::runtime_error("No se pudo acceder a la carpeta de caché.");
  return cacheHome / "Tessuro";
}

std::filesystem::path extractAssets(const std::filesystem::path& productFolder, const std::vector<Asset>& assets,
                                    std::uint64_t key) {
  const std::filesystem::path folder = productFolder / ("assets-" + std::to_string(key));
  std::filesystem::create_directories(folder);
  for (const Asset& asset : assets) {
    const std::filesystem::path target = folder / asset.name;
    // Only the size is compared: reading every file back on each start would cost more than
    // the rare damaged file that happens to keep its size.
    if (std::filesystem::exists(target) && std::filesystem::file_size(target) == asset.bytes.size()) continue;
    // If this throws, the files written before it stay, and the next run with the same key skips
    // those whose size matches.
    base::writeFileAtomically(target, asset.bytes);
  }
  return folder;
}

std::filesystem::path profileFolder(const std::filesystem::path& productFolder) {
  return productFolder / "WebProfile";
}

}  // namespace webhost
