/*
 * Makes an empty file under a random name, rewrites it through its path and removes it in the
 * destructor. The descriptor is closed when write returns, so another process can then open the
 * file by path.
 */
#include "documents/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "base/uuid.h"

namespace kestrowan::documents {
namespace {

constexpr int kAttempts = 8;

std::string randomPart() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string part;
  for (unsigned char b : base::randomBytes(8)) {
    part += kHex[b >> 4];
    part += kHex[b & 15];
  }
  return part;
}

}  // namespace

std::optional<TempFile> TempFile::create(const std::filesystem::path& dir, const std::string& prefix,
                                         const std::string& suffix) {
  for (int i = 0; i < kAttempts; ++i) {
    std::filesystem::path path = dir / (prefix + randomPart() + suffix);
    // O_EXCL fails on a name that exists, even a link, so no foreign file is taken over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return TempFile(std::move(path));
    }
    // Only a taken name is worth another try with a new random part.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

TempFile::~TempFile() {
  // A moved-from object has an empty path and removes nothing.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

bool TempFile::write(std::string_view bytes) const {
  base::UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd.valid()) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace kestrowan::documents
