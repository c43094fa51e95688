#pragma once
// The program's data folders and files are private to the user, as the user's profile is on the
// original platform: folders 0700, files 0600. The stores hold children's names in clear.
#include <filesystem>

namespace kestrowan::core {

// Creates the folder (and missing parents, 0700) and makes the folder itself 0700; false when
// it still does not exist.
bool ensurePrivateDirectory(const std::filesystem::path& dir);

// Creates an empty file readable and writable by the user alone, unless it exists. SQLite gives
// a database's write-ahead and journal files the mode of the database, so creating the file
// first keeps all of them private.
void createPrivateFile(const std::filesystem::path& file);

// Takes group and other access from every regular file directly in `dir` (left by an earlier
// version or another program); symbolic links and what they point to are left alone.
void tightenPrivateFiles(const std::filesystem::path& dir);

}  // namespace kestrowan::core
