#include "platform/work_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "base/log.h"
#include "platform/private_dir.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = ".running";

// Holds the run's folder: a lock another run can test without a pid that could be reused.
base::UniqueFd lockFolder(const fs::path& dir) {
  base::UniqueFd fd(::open((dir / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
  return fd;
}

// Removes every folder of a run that has ended; a run still going keeps its lock.
void removeLeftovers(const fs::path& root) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
    std::error_code e;
    if (entry.is_directory(e) && !entry.is_symlink(e)) {
      base::UniqueFd held = lockFolder(entry.path());
      if (!held.valid() && fs::exists(entry.path() / kLockName, e)) continue;
    }
    fs::remove_all(entry.path(), e);
    if (e) base::logf("[WorkFolders] cannot remove {}: {}", entry.path().string(), e.message());
  }
}

}  // namespace

fs::path WorkFolders::defaultRoot() {
  if (const auto home = homeProgramDir()) return *home / "work";
  return privateTempDir() / "work";
}

WorkFolders::WorkFolders(fs::path root) {
  std::error_code ec;
  path_ = fs::temp_directory_path(ec);
  if (auto error = ensurePrivateDir(root)) {
    base::logf("[WorkFolders] {}", *error);
    return;
  }
  removeLeftovers(root);
  std::string pattern = (root / "run-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return;
  lock_ = lockFolder(pattern);
  if (!lock_.valid()) {
    fs::remove_all(pattern, ec);
    return;
  }
  path_ = pattern;
  owned_ = true;
}

WorkFolders::~WorkFolders() {
  if (!owned_) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace kestrowan::platform
