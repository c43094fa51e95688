/*
 * Wraps a POSIX file descriptor: open takes it, reads go to explicit offsets without moving the
 * file position, and the destructor closes it.
 */
#include "documents/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kestrowan::documents {
namespace {

std::string lowerReason(int err) {
  std::string text = std::strerror(err);
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::shared_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "open " + path + ": " + lowerReason(errno);
    return nullptr;
  }
  return std::make_shared<ReadOnlyFile>(fd);
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

std::optional<int64_t> ReadOnlyFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

int64_t ReadOnlyFile::readAt(int64_t offset, char* buffer, size_t length) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
    if (n >= 0) return n;
    // A signal that interrupts the read is no failure, so the same read is tried again. A short
    // read is returned as it is, so a caller needing all its bytes must go on from the new offset.
    if (errno != EINTR) return -1;
  }
}

}  // namespace kestrowan::documents
