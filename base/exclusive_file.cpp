/*
 * Creates files with O_EXCL so that an existing one is never opened or overwritten, and reports
 * failures as errno values, except openScratchFile, which throws.
 */
#include "base/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/uuid.h"

namespace kestrowan::base {
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes; the loop goes on with the rest.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

namespace {

int openNew(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

bool isNoSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

int writeNewFile(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(openNew(path));
  if (!fd.valid()) return errno;
  int error = writeAll(fd.get(), bytes);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  // close can still report a write error; release() keeps the destructor from closing the
  // descriptor twice.
  if (error == 0 && ::close(fd.release()) != 0) error = errno;
  // Reached only once openNew has made the file, so an older file is never removed.
  if (error != 0) ::unlink(path.c_str());
  return error;
}

UniqueFd openScratchFile(const std::filesystem::path& dir) {
  // O_EXCL with O_TMPFILE keeps the file from being linked to a name later.
  UniqueFd fd(::open(dir.c_str(), O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600));
  if (fd.valid()) return fd;
  // A filesystem without unnamed files: a new name of our own, removed at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::filesystem::path path = dir / (".scratch-" + newUuid() + ".part");
    fd.reset(openNew(path));
    if (fd.valid()) {
      ::unlink(path.c_str());
      return fd;
    }
    // Only a taken name is worth another try.
    if (errno != EEXIST) break;
  }
  throw std::system_error(errno, std::generic_category(), "create");
}

}  // namespace kestrowan::base
