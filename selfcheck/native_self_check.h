// The "--self-test" run: drives the native engine over its two samples and writes every
// product and "resultados.json" into the folder.
#pragma once

#include <filesystem>
#include <string_view>

// Returns when every check passed; throws std::runtime_error("Prueba fallida: " + name) on
// the first failed check, and passes engine and file errors on unchanged.
void runNativeSelfCheck(const std::filesystem::path& folder);

// Throws std::runtime_error("Prueba fallida: " + name) when condition is false.
void expect(bool condition, std::string_view name);
