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
  if (error == 0 && ::close(fd.release()) != 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

FileBeside::FileBeside(std::filesystem::path target) : target_(std::move(target)) {
  for (int attempt = 0; attempt < 8 && !fd_.valid(); ++attempt) {
    temp_ = target_.parent_path() / ("." + target_.filename().string() + "." + newUuid().substr(0, 13) + ".part");
    fd_.reset(openNew(temp_));
    if (!fd_.valid() && errno != EEXIST) break;
  }
  if (!fd_.valid()) throw std::system_error(errno, std::generic_category(), "create");
  struct stat st {};
  ::fstat(fd_.get(), &st);
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

FileBeside::~FileBeside() {
  // Only our own file: a name taken over since is someone else's.
  struct stat st {};
  if (!committed_ && ::lstat(temp_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(temp_.c_str());
}

int FileBeside::write(std::string_view bytes) { return writeAll(fd_.get(), bytes); }

int FileBeside::copyFrom(int source) {
  std::string buffer(1 << 16, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(source, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int error = write(std::string_view(buffer.data(), static_cast<size_t>(n))); error != 0) return error;
    at += n;
  }
}

int FileBeside::commit(mode_t mode) {
  if (::fchmod(fd_.get(), mode) != 0) return errno;
  if (::fsync(fd_.get()) != 0) return errno;
  // The name must still hold the file written, not something put there by someone else since.
  struct stat by_name {};
  if (::lstat(temp_.c_str(), &by_name) != 0) return errno;
  if (by_name.st_dev != dev_ || by_name.st_ino != ino_) return EEXIST;
  if (::close(fd_.release()) != 0) return errno;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
  committed_ = true;
  return 0;
}

}  // namespace kestrowan::base
