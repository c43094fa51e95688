#pragma once
// Whether a file that the program runs, loads or restores could have been put there by someone
// else: it must be a regular file owned by this user or root that no other user can write.
#include <sys/stat.h>

#include <optional>
#include <string_view>

namespace kestrowan::base {

// What a group's write bit means for the file.
enum class GroupWrite {
  kRefused,        // nobody else may write it
  kOwnGroupOnly,   // our own primary group may (an installation shared by a group of admins)
  kAllowed,        // the group is trusted with it (the user's own data folder)
};

// Why the file described by `st` is not safe to trust, or nothing when it is. Take `st` from
// fstat on the opened file, or lstat, so that a link does not stand in for what it points at.
std::optional<std::string_view> whyNotOurs(const struct stat& st, GroupWrite group);

}  // namespace kestrowan::base
