/*
 * Checks the shape and variety of generated UUIDs, and that random byte strings are filled to the
 * size asked for, including zero and a very large one.
 */
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrowan::base {
namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

TEST(UuidTest, RandomVersionFourInCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) {
    const std::string id = newUuid();
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t k = 0; k < id.size(); ++k) {
      // The hyphens follow groups of 8, 4, 4 and 4 digits.
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(id[k], '-') << id;
      } else {
        ASSERT_TRUE(isLowerHex(id[k])) << id;
      }
    }
    // The first digit of byte 6, whose high half is forced to 4.
    EXPECT_EQ(id[14], '4') << id;
    // The first digit of byte 8: its top two bits are fixed at 10, leaving 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 500u);
}

TEST(UuidTest, RandomBytesHaveTheAskedSize) {
  EXPECT_EQ(randomBytes(0), "");
  const std::string a = randomBytes(32);
  const std::string b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  // Past what one read of the kernel's generator may hand back: the end is filled too.
  const std::string big = randomBytes(size_t{40} << 20);
  ASSERT_EQ(big.size(), size_t{40} << 20);
  // The buffer starts as zeros, so a zero tail would mean that filling had ended early.
  EXPECT_NE(big.substr(big.size() - 64), std::string(64, '\0'));
}

}  // namespace
}  // namespace kestrowan::base
