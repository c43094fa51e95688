#pragma once
// What the build's host tools share: reading a file whole, and writing a generated source only
// when its text changed, so that an unchanged one rebuilds nothing.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrowan::tools {

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// False when it could not be written.
inline bool writeIfChanged(const std::filesystem::path& output, const std::string& text) {
  if (std::filesystem::exists(output) && readAll(output) == text) return true;
  std::filesystem::create_directories(output.parent_path());
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace kestrowan::tools
