#pragma once
// The user's private profile folder of the program (beside the local key), and the folders in it
// that hold copies of the teacher's documents.
#include <filesystem>
#include <optional>

namespace kestrowan::core {

// The program's data folder (platform::programDataDir); nullopt when it cannot be formed.
std::optional<std::filesystem::path> profileDir();

// Where update installers are downloaded: "updates" in the profile folder, else a folder of the
// private runtime folder. Never a name in the shared temporary folder that another user could
// create first.
std::filesystem::path updateDownloadDir();

// Where printed reports wait for the browser: in the private runtime folder.
std::filesystem::path printReportDir();

}  // namespace kestrowan::core
