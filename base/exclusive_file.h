#pragma once
// Files made new and private to the user: never opened through a link, never over a file that is
// already there, synced before they count as written.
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

// A private file without a name in `dir`, for data too large for memory; it is gone once the
// descriptor closes, so nothing is left behind whatever happens. Throws std::system_error.
UniqueFd openScratchFile(const std::filesystem::path& dir);

}  // namespace kestrowan::base
