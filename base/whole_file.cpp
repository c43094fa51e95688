#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "base/uuid.h"

namespace kestrowan::base {
namespace {

namespace fs = std::filesystem;

std::string errnoText(int err) { return std::generic_category().message(err); }

// Short and independent of the target's name, so a long Korean file name still leaves room.
fs::path randomTempName(const fs::path& target) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".kestrowan-";
  for (const unsigned char c : randomBytes(12)) {
    name += kHex[c >> 4];
    name += kHex[c & 0xF];
  }
  name += ".tmp";
  return target.parent_path() / name;
}

}  // namespace

WholeFileRead readRegularFile(const std::filesystem::path& path, std::uintmax_t max_bytes, Links links) {
  WholeFileRead read;
  const auto fail = [&](const char* op, const std::string& reason) {
    read.error = std::string(op) + " " + path.string() + ": " + reason;
    return read;
  };
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd.valid()) {
    read.missing = errno == ENOENT;
    return fail("open", errnoText(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("read", errnoText(errno));
  if (!S_ISREG(st.st_mode)) return fail("read", "not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return fail("read", errnoText(EFBIG));
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t filled = 0;
  for (;;) {
    // One byte of room beyond the bound tells a file that grew past it from one that ends there.
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) return fail("read", errnoText(EFBIG));
      bytes.resize(std::min<std::uintmax_t>(std::max<size_t>(bytes.size() * 2, 64 * 1024), max_bytes + 1));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("read", errnoText(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > max_bytes) return fail("read", errnoText(EFBIG));
  bytes.resize(filled);
  read.bytes = std::move(bytes);
  return read;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::uintmax_t max_bytes, Links links) {
  return readRegularFile(path, max_bytes, links).bytes;
}

mode_t lessUmask(mode_t mode) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return mode & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return mode & ~static_cast<mode_t>(022);
}

FileReplacement::FileReplacement(std::filesystem::path target, mode_t final_mode) : final_mode_(final_mode) {
  std::error_code ec;
  if (target.empty() || !target.has_filename()) {
    fail(EINVAL);
    return;
  }
  target_ = fs::absolute(target, ec);
  if (ec) {
    fail(ec.value());
    return;
  }
  // A clash with a name already there (planted or not) only draws another name.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path candidate;
    try {
      candidate = randomTempName(target_);
    } catch (const std::exception& e) {
      fail(e.what());
      return;
    }
    fd_.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd_.valid()) {
      temp_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) break;
  }
  fail(errno);
}

FileReplacement::~FileReplacement() {
  if (!committed_) discard();
}

bool FileReplacement::fail(const std::string& reason) {
  if (error_.empty()) error_ = reason.empty() ? "unknown error" : reason;
  return false;
}

bool FileReplacement::fail(int error) {
  if (error_.empty()) error_number_ = error != 0 ? error : EIO;
  return fail(errnoText(error_number_));
}

bool FileReplacement::nameHoldsOurFile() const {
  struct stat ours {}, by_name {};
  return ::fstat(fd_.get(), &ours) == 0 && ::lstat(temp_.c_str(), &by_name) == 0 && ours.st_dev == by_name.st_dev &&
         ours.st_ino == by_name.st_ino;
}

void FileReplacement::discard() {
  // Only our own file: a name taken over since is someone else's.
  if (!temp_.empty() && fd_.valid() && nameHoldsOurFile()) ::unlink(temp_.c_str());
  temp_.clear();
  fd_.reset();
}

bool FileReplacement::write(std::string_view chunk) {
  if (failed()) return false;
  while (!chunk.empty()) {
    const ssize_t n = ::write(fd_.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    chunk.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool FileReplacement::commit() {
  if (failed() || committed_) return !failed() && committed_;
  if (::fsync(fd_.get()) != 0) return fail(errno);
  if (::fchmod(fd_.get(), final_mode_) != 0) return fail(errno);
  struct stat written {};
  if (::fstat(fd_.get(), &written) != 0) return fail(errno);
  // In a folder others can write, the temporary name can be swapped for another's file: that
  // file must not be renamed over the target.
  if (!nameHoldsOurFile()) {
    discard();
    return fail(EEXIST);
  }
  // rename(2) replaces a link at the target by this file; it never follows it.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    return fail(err);
  }
  temp_.clear();
  committed_ = true;
  // In a folder others can write, the name can be swapped between the rename and now.
  struct stat landed {};
  if (::lstat(target_.c_str(), &landed) != 0 || landed.st_dev != written.st_dev || landed.st_ino != written.st_ino) {
    fd_.reset();
    return fail(EEXIST);
  }
  // The rename is durable only once the folder is synced; a folder that cannot be opened
  // (search-only rights) keeps the save, which has landed.
  UniqueFd dir(::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  if (::close(fd_.release()) != 0) return fail(errno);
  return true;
}

bool replaceWholeFile(const std::filesystem::path& target, std::string_view bytes, mode_t final_mode, std::string* reason,
                      int* error_number) {
  FileReplacement file(target, final_mode);
  const bool saved = file.write(bytes) && file.commit();
  if (!saved && reason) *reason = file.error();
  if (!saved && error_number) *error_number = file.errorNumber();
  return saved;
}

}  // namespace kestrowan::base
