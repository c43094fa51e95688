/*
 * Checks Crypto from the outside: what Encrypt produces, what Decrypt does with text it cannot
 * open, and how the phone functions add trimming to both. Most cases seal a value with a 32-byte
 * key and open it again; others alter the stored text, change the key or leave it out. The rule
 * running through them is that Encrypt throws without a usable key unless the text is empty, while
 * Decrypt hands back unchanged whatever it cannot open. The last two tests cover one instance used
 * repeatedly and by several threads.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "base/base64.h"

namespace kestrowan::core {
namespace {

const std::string kKey(32, '\x42');

// Gives exactly `bytes` bytes without cutting a character: whole units first, then 'a' as filler.
// "학" is 3 bytes, so 200 gives 66 copies (198 bytes) and two 'a'.
std::string repeatUtf8(const std::string& unit, size_t bytes) {
  std::string out;
  while (out.size() + unit.size() <= bytes) out += unit;
  while (out.size() < bytes) out += 'a';
  return out;
}

TEST(CryptoTest, StoredFormIsBase64OfNonceCiphertextAndTag) {
  const Crypto crypto(kKey);
  ASSERT_TRUE(crypto.hasKey());
  for (const std::string& plain : {std::string("a"), std::string("가나다라 ok"), repeatUtf8("학", 200),
                                   std::string("010-1234-5678")}) {
    const std::string stored = crypto.Encrypt(plain);
    // 12 bytes of nonce and 16 of tag surround a ciphertext as long as the text. "a" gives 29
    // bytes, and (29 + 2) / 3 * 4 = 40 characters.
    const size_t raw = plain.size() + 28;
    EXPECT_EQ(stored.size(), (raw + 2) / 3 * 4) << plain;
    const auto decoded = base::base64Decode(stored);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), raw);
    EXPECT_EQ(crypto.Decrypt(stored), plain);
  }
  // 13 bytes of UTF-8 give 41 bytes, 56 characters with padding.
  const std::string thirteen = "가나다라";  // 12 bytes
  EXPECT_EQ(crypto.Encrypt(thirteen + "!").size(), 56u);
}

TEST(CryptoTest, EveryEncryptionUsesAFreshNonce) {
  const Crypto crypto(kKey);
  const std::string a = crypto.Encrypt("상담 기록");
  const std::string b = crypto.Encrypt("상담 기록");
  EXPECT_NE(a, b);
  EXPECT_NE(base::base64Decode(a)->substr(0, 12), base::base64Decode(b)->substr(0, 12));
  EXPECT_EQ(crypto.Decrypt(a), "상담 기록");
  EXPECT_EQ(crypto.Decrypt(b), "상담 기록");
}

TEST(CryptoTest, EmptyTextStaysEmptyWithAndWithoutKey) {
  EXPECT_EQ(Crypto(kKey).Encrypt(""), "");
  EXPECT_EQ(Crypto().Encrypt(""), "");
  EXPECT_EQ(Crypto(kKey).Decrypt(""), "");
}

TEST(CryptoTest, DecryptReturnsWhatDoesNotOpenUnchanged) {
  const Crypto crypto(kKey);
  const std::string stored = crypto.Encrypt("민감한 내용");
  std::string tampered = stored;
  // Swapping one base64 letter for another keeps the text decodable, so only authentication can
  // reject it. Character 20 holds the top bits of byte 15, just past the nonce and inside the
  // ciphertext.
  tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
  const std::string other_key = Crypto(std::string(32, '\x01')).Encrypt("민감한 내용");
  const std::string short_valid = base::base64Encode(std::string(20, 'x'));  // 20 bytes: under 28
  // 16 bytes of text make 44 raw bytes, which encode with a single '='; that is the character
  // dropped here.
  const std::string no_padding = stored.substr(0, stored.size() - 1);

  for (const std::string& input : {std::string("010-1234-5678"), std::string("abcd"), std::string("not base64!"),
                                   short_valid, tampered, other_key, no_padding, std::string(" ") + stored}) {
    EXPECT_EQ(crypto.Decrypt(input), input);
  }
}

TEST(CryptoTest, KeyOfAnotherLengthCountsAsNoKey) {
  const std::string stored = Crypto(kKey).Encrypt("기록");
  for (const std::string& key : {std::string(), std::string(31, 'k'), std::string(33, 'k')}) {
    const Crypto crypto(key);
    EXPECT_FALSE(crypto.hasKey());
    EXPECT_THROW(crypto.Encrypt("기록"), CryptoError);
    EXPECT_EQ(crypto.Decrypt(stored), stored);
  }
}

TEST(CryptoTest, PhoneFunctionsTrimAndKeepEmptyEmpty) {
  const Crypto crypto(kKey);
  // A blank value is stored empty without needing a key.
  EXPECT_EQ(Crypto().encryptLocalPhone(" \t "), "");
  EXPECT_EQ(crypto.encryptLocalPhone(""), "");

  const std::string stored = crypto.encryptLocalPhone("  010-1111-2222 ");
  EXPECT_EQ(crypto.Decrypt(stored), "010-1111-2222");
  // Encrypt keeps the blanks, so the trimming seen here is done on reading, after decryption.
  EXPECT_EQ(crypto.decryptLocalPhone(crypto.Encrypt(" 010-3333-4444\u3000")), "010-3333-4444");
  EXPECT_EQ(crypto.decryptLocalPhone(" 010-5555-6666 "), "010-5555-6666");
  EXPECT_THROW(Crypto().encryptLocalPhone("010"), CryptoError);
}

TEST(CryptoTest, PhoneReadBackTrimsEveryKindOfBlankAtEitherEnd) {
  const Crypto crypto(kKey);
  const std::pair<const char*, const char*> cases[] = {
      {"\t010-1\n", "010-1"},  {"\u00a0010-2", "010-2"}, {"010-3\u3000", "010-3"}, {"\r\n", ""},
      {"010 - 4", "010 - 4"}, {"김\u2003", "김"},       {"123456", "123456"},
  };
  for (const auto& [stored_plain, expected] : cases) {
    // Each case is read back twice, sealed and as plain text, because a value that does not open
    // must be trimmed as well.
    EXPECT_EQ(crypto.decryptLocalPhone(crypto.Encrypt(stored_plain)), expected) << stored_plain;
    EXPECT_EQ(crypto.decryptLocalPhone(stored_plain), expected) << stored_plain;
  }
}

// Prepared cipher contexts are reused from field to field: a field that fails to open, or a
// long one before a short one, must leave nothing behind for the next.
TEST(CryptoTest, ReusedContextsCarryNothingFromOneFieldToTheNext) {
  const Crypto crypto(kKey);
  const Crypto fresh(kKey);
  const std::string good = crypto.Encrypt("010-1234-5678");
  std::string tampered = crypto.Encrypt("다른 학생");
  // 13 bytes of text make 41 raw bytes in 56 characters, so the fourth character from the end
  // falls in byte 39, within the tag.
  tampered[tampered.size() - 4] = tampered[tampered.size() - 4] == 'A' ? 'B' : 'A';
  const std::string long_text = repeatUtf8("상담", 3000);
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(crypto.Decrypt(tampered), tampered);
    EXPECT_EQ(crypto.Decrypt(good), "010-1234-5678");
    const std::string sealed_long = crypto.Encrypt(long_text);
    const std::string sealed_short = crypto.Encrypt("가");
    // A second instance opens the results, so leftover state in `crypto` cannot make a wrong
    // ciphertext look right.
    EXPECT_EQ(fresh.Decrypt(sealed_long), long_text);
    EXPECT_EQ(fresh.Decrypt(sealed_short), "가");
    EXPECT_EQ(crypto.Decrypt(sealed_short), "가");
  }
}

TEST(CryptoTest, OneInstanceServesManyThreads) {
  const Crypto crypto(kKey);
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // `t` is copied because the loop goes on changing it. Each thread writes only its own element
    // of `failures`, which is read after the joins, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string plain = "학생 " + std::to_string(t * 1000 + i);
        if (crypto.Decrypt(crypto.Encrypt(plain)) != plain) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace kestrowan::core
