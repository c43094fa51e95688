/*
 * Checks the hashes against fixed digests and by round trips: a password is hashed, then verified
 * along with near misses. Most tests pass cost 4, because each step of bcrypt cost doubles the
 * work; one test pays for the default of 12.
 */
#include "session/password_hash.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace kestrowan::session {
namespace {

TEST(PasswordHash, DeterministicHashIsLowerHexSha256) {
  EXPECT_EQ(hashDeterministic(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hashDeterministic("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PasswordHash, BcryptAtTheProgramsCost) {
  const std::string hash = hashOfflinePassword("비밀번호 123");
  EXPECT_EQ(hash.size(), 60u);
  EXPECT_EQ(hash.rfind("$2b$12$", 0), 0u);
  EXPECT_TRUE(verifyOfflinePassword(hash, "비밀번호 123"));
  EXPECT_FALSE(verifyOfflinePassword(hash, "비밀번호 124"));
  // Each call draws a new salt, so two hashes of one password cannot be compared with each other,
  // only checked through verifyOfflinePassword.
  EXPECT_NE(hashOfflinePassword("비밀번호 123", 4), hashOfflinePassword("비밀번호 123", 4));  // salted
}

TEST(PasswordHash, EveryByteOfALongPasswordCounts) {
  const std::string at_limit(72, 'a');
  const std::string hangul_and_one = [] {
    std::string s;
    // This syllable takes 3 bytes in UTF-8: 24 of them make 72, and the "a" is byte 73.
    for (int i = 0; i < 24; ++i) s += "가";
    return s + "a";  // 73 bytes
  }();
  // The 72-byte password goes to bcrypt as it is; those of 73 and 200 bytes go through their
  // SHA-256.
  for (const std::string& password : {at_limit, hangul_and_one, std::string(200, 'x')}) {
    SCOPED_TRACE(password.size());
    const std::string hash = hashOfflinePassword(password, 4);
    EXPECT_EQ(hash.rfind("$2b$04$", 0), 0u);
    EXPECT_TRUE(verifyOfflinePassword(hash, password));
    // bcrypt alone would stop reading at byte 72 and take all of these.
    EXPECT_FALSE(verifyOfflinePassword(hash, password + "b"));
    EXPECT_FALSE(verifyOfflinePassword(hash, password.substr(0, password.size() - 1) + "!"));
    if (password.size() > 72) { EXPECT_FALSE(verifyOfflinePassword(hash, password.substr(0, 72))); }
  }
  // The explicit length keeps the NUL and the "b", which a plain literal would drop.
  EXPECT_THROW(hashOfflinePassword(std::string("a\0b", 3), 4), PasswordHashError);
  // crypt reads up to the first NUL, so without the check this password would pass as "a".
  EXPECT_FALSE(verifyOfflinePassword(hashOfflinePassword("a", 4), std::string("a\0b", 3)));
}

TEST(PasswordHash, VerifyAcceptsOlderForms) {
  // A "$2a$" hash made by another bcrypt writer.
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  ASSERT_NE(crypt_gensalt_rn("$2a$", 4, nullptr, 0, salt.data(), static_cast<int>(salt.size())), nullptr);
  auto scratch = std::make_unique<crypt_data>();
  const std::string two_a = crypt_rn("pw", salt.data(), scratch.get(), sizeof(crypt_data));
  ASSERT_EQ(two_a.rfind("$2a$04$", 0), 0u);
  EXPECT_TRUE(verifyOfflinePassword(two_a, "pw"));
  EXPECT_FALSE(verifyOfflinePassword(two_a, "pW"));

  EXPECT_TRUE(verifyOfflinePassword(hashDeterministic("pw"), "pw"));
  EXPECT_FALSE(verifyOfflinePassword(hashDeterministic("pw"), "pw "));
  EXPECT_FALSE(verifyOfflinePassword("", ""));
  EXPECT_FALSE(verifyOfflinePassword("", "anything"));
  // Starts with "$2", so it goes to bcrypt, which refuses the malformed setting; that counts as no
  // match.
  EXPECT_FALSE(verifyOfflinePassword("$2b$04$broken", "pw"));
}

}  // namespace
}  // namespace kestrowan::session
