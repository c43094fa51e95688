#include "base/file_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kestrowan::base {
namespace {

struct stat fileStat(mode_t mode, uid_t uid, gid_t gid) {
  struct stat st {};
  st.st_mode = mode;
  st.st_uid = uid;
  st.st_gid = gid;
  return st;
}

TEST(FileOwnerTest, OnlyRegularFilesOfOursOrRootThatOthersCannotWrite) {
  const uid_t me = ::geteuid();
  const gid_t my_group = ::getegid();
  const uid_t someone = me + 1;
  const gid_t other_group = my_group + 1;
  struct Case {
    const char* name;
    struct stat st;
    GroupWrite group;
    const char* why;  // nullptr: trusted
  };
  const Case cases[] = {
      {"ours", fileStat(S_IFREG | 0644, me, my_group), GroupWrite::kRefused, nullptr},
      {"root's", fileStat(S_IFREG | 0644, 0, 0), GroupWrite::kRefused, nullptr},
      {"someone else's", fileStat(S_IFREG | 0644, someone, my_group), GroupWrite::kAllowed, "owned by another user"},
      {"a link", fileStat(S_IFLNK | 0777, me, my_group), GroupWrite::kAllowed, "not a regular file"},
      {"a folder", fileStat(S_IFDIR | 0755, me, my_group), GroupWrite::kAllowed, "not a regular file"},
      {"world-writable", fileStat(S_IFREG | 0646, me, my_group), GroupWrite::kAllowed, "writable by other users"},
      {"group-writable, refused", fileStat(S_IFREG | 0664, me, my_group), GroupWrite::kRefused, "writable by other users"},
      {"group-writable, our group", fileStat(S_IFREG | 0664, me, my_group), GroupWrite::kOwnGroupOnly, nullptr},
      {"group-writable, another group", fileStat(S_IFREG | 0664, 0, other_group), GroupWrite::kOwnGroupOnly,
       "writable by another group"},
      {"group-writable, allowed", fileStat(S_IFREG | 0664, me, other_group), GroupWrite::kAllowed, nullptr},
  };
  for (const auto& c : cases) {
    const auto why = whyNotOurs(c.st, c.group);
    if (c.why) {
      ASSERT_TRUE(why.has_value()) << c.name;
      EXPECT_EQ(*why, c.why) << c.name;
    } else {
      EXPECT_FALSE(why.has_value()) << c.name << ": " << why.value_or("");
    }
  }
}

}  // namespace
}  // namespace kestrowan::base
