#pragma once
// The embedded user-interface files, served from memory.
#include <map>
#include <string>
#include <string_view>

namespace kestrowan::bridge {

struct Asset {
  std::string_view content_type;
  std::string_view bytes;
};

// Keyed by request path: "/" for index.html, "/favicon.svg", "/assets/...".
using AssetMap = std::map<std::string, Asset, std::less<>>;

std::string_view contentTypeFor(std::string_view path);

}  // namespace kestrowan::bridge
