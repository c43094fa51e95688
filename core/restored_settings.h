#pragma once
// The settings a restored copy may bring back. The copy's records are the same teacher's; its
// sign-in (profile, session, remembered passwords) and its owner mark are never taken over the
// store's own, so no earlier sign-in comes back with the records and no other account's copy
// replaces a store that names its owner.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrowan::core {

// What the store holds of its own settings before a copy replaces it (nothing when it is missing
// or unreadable).
struct PresentSettings {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> owner;
};
PresentSettings readPresentSettings(const std::filesystem::path& store_file);

// A copy may replace the store only when the store names no owner or the copy shares one with it.
bool copyMayServe(const PresentSettings& present, const std::filesystem::path& copy_file);

// In the copy about to become the store: every setting of the store's own stands, the copy's
// sign-in settings go, and the copy's owner mark stays only where the store named none (so its
// records remain the copy owner's). Throws std::runtime_error.
void settleRestoredSettings(const std::filesystem::path& copy_file, const PresentSettings& present);

}  // namespace kestrowan::core
