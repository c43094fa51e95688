#pragma once
// Folders that only the current user may enter: the place for sockets, icons and report files
// that other users of the machine must neither read nor replace.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrowan::platform {

// Creates `dir` (mode 0700) when missing and checks that it is a real folder owned by this user
// that nobody else can reach. An error text when it is not and cannot be made so.
std::optional<std::string> ensurePrivateDir(const std::filesystem::path& dir);

// "<system temporary folder>/kestrowan-<uid>", not yet created.
std::filesystem::path privateTempDir();

// The home folder: $HOME when it is absolute, else the account's home in the password database
// (a relative or empty $HOME would put the teacher's files under whatever folder the program was
// started in); nothing when neither names an absolute folder.
std::optional<std::filesystem::path> homeDir();

// The program's own folder in the home folder, where no other user can have made it first;
// nothing when there is no home folder.
std::optional<std::filesystem::path> homeProgramDir();

// The program's data folder, home of the local key, the retrieval database and the drafts' page
// images: $APPDATA/kestrowan when APPDATA is set, else "kestrowan" in homeProgramDir(); not yet
// created.
std::optional<std::filesystem::path> programDataDir();

// $XDG_RUNTIME_DIR when it is set and private to this user, else ".kestrowan/run" in the home
// folder (a folder in the shared temporary folder could be made first by another user); not
// yet created.
std::filesystem::path privateRuntimeDir();

}  // namespace kestrowan::platform
