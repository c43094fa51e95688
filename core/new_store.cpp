#include "core/new_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/unique_fd.h"
#include "core/private_files.h"

namespace kestrowan::core {
namespace {

bool writeAll(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool linkImage(const std::filesystem::path& file, std::span<const unsigned char> image) {
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  const base::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return false;
  // A log left without its store (a crash while a copy was set aside, a store deleted by hand)
  // would be replayed onto these bytes; beside an empty file SQLite throws it away instead.
  for (const char* suffix : {"", "-wal", "-journal"}) {
    struct stat st {};
    const std::string name = file.filename().string() + suffix;
    if (::fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  }
  // Nameless until it is whole: a file system without unnamed files gets the statements instead.
  const base::UniqueFd fd(::openat(dir_fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  if (!writeAll(fd.get(), image) || ::fdatasync(fd.get()) != 0) return false;
  // linkat never replaces: a name that appeared meanwhile wins.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::linkat(AT_FDCWD, self.c_str(), dir_fd.get(), file.filename().c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  // The name as durable as the bytes: the store's later commits are only as safe as its entry.
  ::fsync(dir_fd.get());
  return true;
}

}  // namespace

bool createStoreFromImage(const std::filesystem::path& file, std::span<const unsigned char> image) {
  if (!image.empty() && linkImage(file, image)) return true;
  createPrivateFile(file);
  return false;
}

}  // namespace kestrowan::core
