#pragma once
// Files read or written whole: a read bounded by a size, and the one writer every save goes
// through, which never leaves half a file where the old one stood and never writes through a link.
//
// How a save is made: a temporary file of random name is created beside the target with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600 (so nothing planted at a guessable name is followed or
// reused), written, fsynced, given its final mode, and renamed over the target; the target must
// then be that very file (lstat agrees with fstat), else the save fails. A link at the target is
// replaced by the file, never written through, even when it is the user's own link.
#include <sys/types.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace kestrowan::base {

// Whether a link at the name is followed: a document the user chose may be one, a file in the
// program's own scratch folder never is.
enum class Links { kFollow, kRefuse };

// One read of a whole document: the name is opened once, without blocking (a FIFO or a device
// cannot hold the caller), and only a regular file of at most `max_bytes` is read, from that
// descriptor and never past the bound, whatever the file grows to meanwhile.
struct WholeFileRead {
  std::optional<std::string> bytes;
  bool missing = false;  // no such file (or a link to none)
  std::string error;     // "open <path>: <reason>" or "read <path>: <reason>" when it failed
};
WholeFileRead readRegularFile(const std::filesystem::path& path, std::uintmax_t max_bytes,
                              Links links = Links::kFollow);

// The file's bytes; nothing when it cannot be read, is no regular file or is larger than `max_bytes`.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                         Links links = Links::kFollow);

// `mode` less the process's umask, for a file saved where the user chose rather than in the
// program's own folders (read from /proc, since umask(2) can only be read by changing it).
mode_t lessUmask(mode_t mode);

// A save written in pieces. Nothing is visible at the target until `commit` succeeds; a
// replacement that is dropped uncommitted removes its temporary file.
class FileReplacement {
 public:
  // Creates the temporary file; `failed()` tells whether it could be made.
  explicit FileReplacement(std::filesystem::path target, mode_t final_mode = 0600);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends `chunk`; false (and the reason kept) once anything has failed.
  bool write(std::string_view chunk);
  // Syncs, sets the final mode, renames over the target and checks the target is this file.
  bool commit();

  bool failed() const { return !error_.empty(); }
  // The reason of the first failure (the system's text), empty while all went well.
  const std::string& error() const { return error_; }
  // The errno of the first failure (EIO for one the system gave no number for), 0 while all went well.
  int errorNumber() const { return error_.empty() ? 0 : error_number_; }

 private:
  bool fail(const std::string& reason);
  bool fail(int error);
  bool nameHoldsOurFile() const;
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  mode_t final_mode_;
  UniqueFd fd_;
  std::string error_;
  int error_number_ = EIO;
  bool committed_ = false;
};

// Saves `bytes` as the whole of `target` in one FileReplacement. False when it failed, with the
// reason in `*reason` and its errno in `*error_number` when given; nothing is left beside the
// target either way.
bool replaceWholeFile(const std::filesystem::path& target, std::string_view bytes, mode_t final_mode = 0600,
                      std::string* reason = nullptr, int* error_number = nullptr);

}  // namespace kestrowan::base
