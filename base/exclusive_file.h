#pragma once
// Files made new and private to the user: never opened through a link, never over a file that is
// already there, synced before they count as written.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace kestrowan::base {

// Creates `path` (0600, O_EXCL, no link followed), writes `bytes` and syncs them. 0 when written,
// else the errno of the failing step; a file left half written is removed.
int writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// Writes all of `bytes` to `fd`; 0 or the errno of the failing write.
int writeAll(int fd, std::string_view bytes);

// True for the errno values of a disk (or quota, or file-size limit) with no room left.
bool isNoSpaceError(int error);

// A file written under a random name beside its target and renamed over the target only when
// whole; removed when dropped before that.
class FileBeside {
 public:
  // Throws std::system_error when the temporary file cannot be made.
  explicit FileBeside(std::filesystem::path target);
  ~FileBeside();
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  // 0 or the errno of the failing write.
  int write(std::string_view bytes);
  // Appends the whole content of `source` (read from its start); 0 or an errno.
  int copyFrom(int source);
  // Syncs, gives the file `mode`, checks the name still holds the file written and renames it
  // over the target. 0 or an errno.
  int commit(mode_t mode = 0600);
  const std::filesystem::path& tempPath() const { return temp_; }
  // Open for reading too, so a file never committed can serve as private scratch space.
  int fd() const { return fd_.get(); }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  UniqueFd fd_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool committed_ = false;
};

}  // namespace kestrowan::base
