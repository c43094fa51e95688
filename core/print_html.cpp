/*
 * Writes a report to a private file, hands its path to the opener and starts a timer that deletes
 * it. A file is removed at once when writing or opening fails; one whose timer is cut short stays
 * until removeLeftReports finds it by its name.
 */
#include "core/print_html.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/op_error.h"
#include "core/profile_dir.h"
#include "platform/private_dir.h"

namespace kestrowan::core {
namespace {

// Bounds the retries when a name is already taken; any other open error ends the call at once.
constexpr int kNameAttempts = 100;
constexpr std::string_view kReportPrefix = "kestrowan_print_";
constexpr std::string_view kReportSuffix = ".html";

// Closes the descriptor when an exception leaves writeReport. After release it holds -1 and its
// destructor does nothing.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads errno, so it has to run before any cleanup call that may overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

long long unixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Printing::Printing(platform::Opener& opener)
    : Printing(opener, printReportDir(), std::chrono::duration_cast<std::chrono::milliseconds>(kPrintFileLifetime)) {}

Printing::Printing(platform::Opener& opener, std::filesystem::path folder, std::chrono::milliseconds lifetime)
    : opener_(opener), folder_(std::move(folder)), lifetime_(lifetime) {}

std::filesystem::path Printing::writeReport(const std::string& html) {
  if (auto err = platform::ensurePrivateDir(folder_)) throw OpError(kPrintFileError + *err);
  // The millisecond alone repeats when two reports open at once; the sequence number and an
  // exclusive create keep every call's file its own.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // At millisecond 1700000000000 a first report is named kestrowan_print_1700000000000_0.html.
    // The counter also moves on a retry, so the next attempt has a new name even within the same
    // millisecond.
    const std::filesystem::path path =
        folder_ / (std::string(kReportPrefix) + std::to_string(unixMillis()) + "_" + std::to_string(sequence_++) + std::string(kReportSuffix));
    // Mode 0600 applies from the moment of creation, so the report is at no time readable by other
    // users.
    const int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (raw < 0) {
      if (errno == EEXIST) continue;
      throw OpError(kPrintFileError + systemError("open " + path.string()));
    }
    FileCloser fd(raw);
    size_t written = 0;
    while (written < html.size()) {
      const ssize_t n = ::write(raw, html.data() + written, html.size() - written);
      // An interrupted write has stored nothing and is repeated; a short one moves the offset on
      // and the loop sends the rest.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const std::string cause = systemError("write " + path.string());
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw OpError(kPrintFileError + cause);
      }
      written += static_cast<size_t>(n);
    }
    // Closed by hand because close can report a late write error. Releasing first keeps the
    // destructor from closing the same number again, which another thread may have been given
    // meanwhile.
    if (::close(fd.release()) != 0) {
      const std::string cause = systemError("close " + path.string());
      std::error_code ec;
      std::filesystem::remove(path, ec);
      throw OpError(kPrintFileError + cause);
    }
    return path;
  }
  throw OpError(std::string(kPrintFileError) + "no free file name in " + folder_.string());
}

void Printing::OpenPrintHTML(const std::string& html) {
  const std::filesystem::path path = writeReport(html);
  if (auto err = opener_.open(path.string())) {
    // No timer has been started yet, so nothing else would remove the file during this run.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw OpError(kPrintOpenError + *err);
  }
  // The browser has a minute to read the file; a failed removal is of no consequence.
  timers_.start([path, lifetime = lifetime_](std::stop_token stop) {
    // False means a stop came first, and the file then stays. The timer works on copies of path
    // and lifetime, not on the Printing object.
    if (!base::sleepUnlessStopped(stop, lifetime)) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  });
}

void Printing::removeLeftReports() {
  // Only a folder that is ours is looked into; a missing one has nothing left in it.
  std::error_code ec;
  // The directory test comes first because ensurePrivateDir would create a missing folder.
  if (!std::filesystem::is_directory(folder_, ec) || platform::ensurePrivateDir(folder_)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kReportPrefix) || !name.ends_with(kReportSuffix)) continue;
    // is_regular_file follows links, so a link to a regular file needs the second test to be left
    // alone.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace kestrowan::core
