/*
 * Finds per-user folders and makes one private on request. The lookup functions only compute paths
 * from environment variables, the password database and the user id, falling from one source to
 * the next; they create nothing. ensurePrivateDir does the creating and checking, so a looked-up
 * path needs it before private files go there.
 */
#include "platform/private_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kestrowan::platform {
namespace {

std::string failure(const std::filesystem::path& dir, const std::string& why) { return dir.string() + ": " + why; }

}  // namespace

std::optional<std::string> ensurePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  // The error is ignored because a missing parent makes the mkdir below fail and report it.
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  // EEXIST is no failure yet: the checks below decide whether the existing entry will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return failure(dir, std::strerror(errno));
  struct stat st {};
  // lstat: a symbolic link planted in a shared folder must not redirect our files.
  if (::lstat(dir.c_str(), &st) != 0) return failure(dir, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return failure(dir, "not a folder");
  if (st.st_uid != ::getuid()) return failure(dir, "owned by another user");
  // Mode 0755 & 077 leaves 055, so the folder is tightened to 0700; 0700 leaves 0 and needs no
  // call.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return failure(dir, std::strerror(errno));
  return std::nullopt;
}

std::filesystem::path privateTempDir() {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec || tmp.empty()) tmp = "/tmp";
  return tmp / ("kestrowan-" + std::to_string(::getuid()));
}

std::filesystem::path privateRuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    struct stat st {};
    // Only tested, never tightened: a 0755 runtime folder is passed over for the next choice.
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) {
      return runtime;
    }
  }
  if (const auto home = homeProgramDir()) return *home / "run";
  return privateTempDir();
}

std::optional<std::filesystem::path> homeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::filesystem::path(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> homeProgramDir() {
  if (auto home = homeDir()) return *home / ".kestrowan";
  return std::nullopt;
}

std::optional<std::filesystem::path> programDataDir() {
  if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata) {
    return std::filesystem::path(appdata) / "kestrowan";
  }
  // With HOME=/home/u this gives /home/u/.kestrowan/kestrowan.
  if (auto home = homeProgramDir()) return *home / "kestrowan";
  return std::nullopt;
}

}  // namespace kestrowan::platform
