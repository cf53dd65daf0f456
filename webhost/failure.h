// The text of a web view failure that carries an error code.
#pragma once

#include <cstdint>
#include <string>

namespace webhost {

// text + " (" + code in unsigned decimal + ")" + the hint about the missing engine.
inline std::string failureText(std::uint32_t code, const std::string& text) {
  return text + " (" + std::to_string(code) + "). Si falta WebKitGTK, instala el paquete libwebkit2gtk-4.1-0.";
}

}  // namespace webhost
