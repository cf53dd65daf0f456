// The reader page's files as the web view reads them: taken from the executable, written once
// into a cache folder named after their contents, and found again there by later runs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace webhost {

struct PageFile {
  int id;                 // resource id in the executable
  std::string_view name;  // file name in the assets folder
};

// In the order of extraction and of the cache key.
inline constexpr std::array<PageFile, 32> kPageFiles = {{
    {201, "reader.html"},
    {202, "reader.js"},
    {203, "reader.css"},
    {205, "math.js"},
    {206, "diagram.js"},
    {207, "word.js"},
    {209, "highlight.js"},
    {210, "emoji.js"},
    {211, "grammars-01.js"},
    {212, "grammars-02.js"},
    {213, "grammars-03.js"},
    {214, "grammars-04.js"},
    {215, "grammars-05.js"},
    {216, "grammars-06.js"},
    {217, "grammars-07.js"},
    {218, "grammars-08.js"},
    {219, "grammars-09.js"},
    {220, "grammars-10.js"},
    {221, "grammars-11.js"},
    {222, "grammars-12.js"},
    {223, "grammars-13.js"},
    {224, "grammars-14.js"},
    {225, "grammars-15.js"},
    {226, "grammars-16.js"},
    {227, "grammars-17.js"},
    {228, "grammars-18.js"},
    {229, "grammars-19.js"},
    {230, "grammars-20.js"},
    {231, "grammars-21.js"},
    {232, "grammars-22.js"},
    {233, "grammars-23.js"},
    {234, "grammars-24.js"},
}};

// The script the web view injects before the page's own (window.chrome.webview); not an
// asset of the page folder.
inline constexpr int kChannelScriptId = 208;

struct Asset {
  std::string_view name;
  std::string_view bytes;
};

// The page files through lookup (resource id to bytes). A missing one raises
// "Falta un componente del visor.".
std::vector<Asset> readPageFiles(const std::function<std::optional<std::string_view>(int)>& lookup);

// The injected script through lookup; a missing one raises "Falta un componente del visor.".
std::string_view readChannelScript(const std::function<std::optional<std::string_view>(int)>& lookup);

// 64-bit FNV-1a over the bytes of all assets, concatenated in order; names do not count.
std::uint64_t cacheKey(const std::vector<Asset>& assets);

// cacheKey() of the page files the executable carries, computed when it was built (by
// tessuro_page_key, in the web host's library).
extern const std::uint64_t kBuiltPageKey;

// "Tessuro" inside the user's cache folder (cacheHome); an empty cacheHome raises
// "No se pudo acceder a la carpeta de caché.".
std::filesystem::path productFolder(const std::filesystem::path& cacheHome);

// Writes the assets into productFolder / ("assets-" + key), key being cacheKey(assets), and
// returns that folder. A file that is already there is rewritten only when its size differs
// from the asset's, so a second run writes nothing and reads none of the assets' bytes. File
// system failures raise their own messages.
std::filesystem::path extractAssets(const std::filesystem::path& productFolder, const std::vector<Asset>& assets,
                                    std::uint64_t key);

// The web view's own data and cache: "WebProfile" inside the product folder.
std::filesystem::path profileFolder(const std::filesystem::path& productFolder);

}  // namespace webhost
