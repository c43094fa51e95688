#pragma once
// Files read or written whole: a read bounded by a size, and a write that never leaves half a
// file where the old one stood.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::base {

// The file's bytes; nothing when it cannot be read or is larger than `max_bytes`.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Writes `bytes` to `temp` beside the target and renames it over the target, so a reader or a
// failed save never meets a half-written file. False when it failed; `temp` is gone either way.
bool replaceWholeFile(const std::filesystem::path& target, const std::filesystem::path& temp, std::string_view bytes);

}  // namespace kestrowan::base
