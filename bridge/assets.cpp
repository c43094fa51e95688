/*
 * Picks a Content-Type by comparing the end of a path with a fixed suffix table; the returned
 * views point at string literals, so they never dangle.
 */
#include "bridge/assets.h"

#include <array>
#include <utility>

namespace kestrowan::bridge {

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Order is free, as no suffix ends another: "app.js.map" matches only ".map".
  for (const auto& [ext, type] : kTypes) {
    // The size test comes first because a shorter path would wrap the subtraction and make substr
    // throw. Case matters: "A.PNG" falls through to the default.
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace kestrowan::bridge
