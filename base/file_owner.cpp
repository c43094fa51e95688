#include "base/file_owner.h"

#include <unistd.h>

namespace kestrowan::base {

std::optional<std::string_view> whyNotOurs(const struct stat& st, GroupWrite group) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return "owned by another user";
  if ((st.st_mode & S_IWOTH) != 0) return "writable by other users";
  if ((st.st_mode & S_IWGRP) != 0) {
    if (group == GroupWrite::kRefused) return "writable by other users";
    if (group == GroupWrite::kOwnGroupOnly && st.st_gid != ::getegid()) return "writable by another group";
  }
  return std::nullopt;
}

}  // namespace kestrowan::base
