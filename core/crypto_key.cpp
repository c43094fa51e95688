/*
 * Obtains the local encryption key from its file and publishes it in the store. InitCryptoKey
 * finds the path, loadOrCreateKeyFile prepares the folder and then creates or reads the file, and
 * the bytes become a shared Crypto. Failures on the way are thrown as exceptions, which
 * InitCryptoKey turns into its returned text.
 */
#include "core/crypto_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/uuid.h"
#include "core/private_files.h"
#include "core/secure_paths.h"

namespace kestrowan::core {
namespace {

constexpr char kNoHome[] = "cannot determine the home folder for the key file";

std::runtime_error sysError(const std::string& what, const std::filesystem::path& path, int err) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(err));
}

// Owns one descriptor and closes it on every way out, including a throw. Copying is barred, since
// two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string readWholeFile(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw sysError("read key file", path, errno);
  std::string content;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (errno == EINTR) continue;
      throw sysError("read key file", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

// Writes the new key; nullopt when another process created the file first.
std::optional<std::string> createKeyFile(const std::filesystem::path& path) {
  std::string key;
  try {
    key = base::randomBytes(kKeySize);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("generate key: ") + e.what());
  }
  // O_EXCL makes the check and the creation one step, so of two processes starting together only
  // one writes a key. The other gets EEXIST and uses the file that is there.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    if (errno == EEXIST) return std::nullopt;
    throw sysError("write key file", path, errno);
  }
  size_t written = 0;
  int err = 0;
  // One write may take only part of the key: after 20 of 32 bytes, the next round starts at offset
  // 20 with 12 left.
  while (written < key.size()) {
    const ssize_t n = ::write(fd.get(), key.data() + written, key.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // Forced to disk before the key is returned, since fields encrypted under a key lost in a crash
  // could not be opened again.
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  // Closed by hand because a failing close counts as a failed write; release() keeps the
  // destructor from closing it again.
  if (err == 0 && ::close(fd.release()) != 0) err = errno;
  if (err != 0) {
    // A short file would leave every later start without a usable key.
    ::unlink(path.c_str());
    throw sysError("write key file", path, err);
  }
  return key;
}

}  // namespace

std::string loadOrCreateKeyFile(const std::filesystem::path& path) {
  if (!ensurePrivateDirectory(path.parent_path())) {
    // An errno of 0 would be reported as success, so ENOENT takes its place.
    throw sysError("create key folder", path.parent_path(), errno != 0 ? errno : ENOENT);
  }
  tightenPrivateFiles(path.parent_path());
  struct stat st {};
  // Only a missing file leads to a new key. Any other stat failure goes on to the read, which
  // reports it, so an existing key is not replaced.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    if (auto created = createKeyFile(path)) return *created;
  }
  return readWholeFile(path);
}

std::optional<std::string> InitCryptoKey(SecureStore& secure) {
  const auto path = cryptoKeyPath();
  if (!path) return std::string(kNoHome);
  try {
    const std::string key = loadOrCreateKeyFile(*path);
    secure.publishCrypto(std::make_shared<const Crypto>(key));
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace kestrowan::core
