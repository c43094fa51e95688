#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/unique_fd.h"
#include "core/secure_paths.h"

namespace kestrowan::core {
namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

// By name, never through a descriptor of the file: the folder holds open databases, and closing
// any descriptor of a file drops this process's SQLite locks on it. Links are left alone (the
// folder itself is private, so nobody else can swap one in between the look and the change).
void dropGroupAndOther(int dir_fd, const char* name) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::fchmodat(dir_fd, name, st.st_mode & 0700, 0);
}

}  // namespace

bool ensurePrivateDirectory(const std::filesystem::path& dir) {
  if (!ensureDirectories(dir)) return false;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 07777) != kPrivateDir) ::chmod(dir.c_str(), kPrivateDir);
  return true;
}

void createPrivateFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd >= 0) ::close(fd);
}

void tightenPrivateFiles(const std::filesystem::path& dir) {
  const base::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.valid()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    dropGroupAndOther(dir_fd.get(), entry.path().filename().c_str());
  }
}

}  // namespace kestrowan::core
