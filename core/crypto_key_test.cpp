/*
 * Runs the key start-up inside a temporary profile and checks both the file on disk and the Crypto
 * published in the store. Each new SecureStore plays a new start of the program, so two of them in
 * one test show whether a key carries over. Some tests change APPDATA or HOME to steer where the
 * key file goes.
 */
#include "core/crypto_key.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/secure_paths.h"
#include "core/test_profile.h"

namespace kestrowan::core {
namespace {

using test_support::ScopedEnv;

// Binary mode and a stream-buffer iterator return every byte as it lies in the file, white space
// and zero bytes included.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed before the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

class CryptoKeyTest : public test_support::TempProfile {};

TEST_F(CryptoKeyTest, FirstStartCreatesAPrivate32ByteKeyThatLaterStartsLoad) {
  const auto path = root() / "appdata" / "kestrowan" / "secure.key";
  SecureStore first;
  ASSERT_EQ(InitCryptoKey(first), std::nullopt);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(first.crypto()->hasKey());

  const std::string stored = first.crypto()->Encrypt("상담 내용");
  SecureStore second;
  ASSERT_EQ(InitCryptoKey(second), std::nullopt);
  // Decrypt returns its input when it cannot open it, so getting the plain text back proves that
  // both starts use the same key.
  EXPECT_EQ(second.crypto()->Decrypt(stored), "상담 내용");
}

TEST_F(CryptoKeyTest, WithoutAppDataTheKeyLiesInTheHomeFolder) {
  ScopedEnv no_appdata("APPDATA", std::nullopt);
  SecureStore secure;
  ASSERT_EQ(InitCryptoKey(secure), std::nullopt);
  EXPECT_EQ(std::filesystem::file_size(root() / "home" / ".kestrowan" / "kestrowan" / "secure.key"), 32u);
}

// Only the path: creating the key would write into the real account's home.
TEST_F(CryptoKeyTest, WithoutAppDataAndHomeTheKeyLiesInTheAccountsHome) {
  // Set but empty, unlike the unset variable in the test above; the expected path shows that it
  // counts as absent too.
  ScopedEnv no_appdata("APPDATA", "");
  ScopedEnv no_home("HOME", std::nullopt);
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_TRUE(account && account->pw_dir && *account->pw_dir == '/');
  EXPECT_EQ(cryptoKeyPath(), std::filesystem::path(account->pw_dir) / ".kestrowan" / "kestrowan" / "secure.key");
}

TEST_F(CryptoKeyTest, KeyFileOfAnotherLengthIsKeptAndGivesNoKey) {
  const auto path = root() / "appdata" / "kestrowan" / "secure.key";
  // One byte short of the required 32, so the file loads without error but yields no usable key.
  writeFile(path, std::string(31, 'k'));
  SecureStore secure;
  EXPECT_EQ(InitCryptoKey(secure), std::nullopt);
  EXPECT_FALSE(secure.crypto()->hasKey());
  EXPECT_THROW(secure.crypto()->Encrypt("기록"), CryptoError);
  EXPECT_EQ(readFile(path), std::string(31, 'k'));
}

TEST_F(CryptoKeyTest, UnreadableKeyFileIsAnError) {
  // The path exists, so no key is created; the read of a folder then fails and its error is
  // returned.
  std::filesystem::create_directories(root() / "appdata" / "kestrowan" / "secure.key");  // a folder
  SecureStore secure;
  const auto error = InitCryptoKey(secure);
  ASSERT_NE(error, std::nullopt);
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(secure.crypto()->hasKey());
}

TEST_F(CryptoKeyTest, LostKeyFileMakesANewKeyAndOldFieldsReadAsStored) {
  SecureStore first;
  ASSERT_EQ(InitCryptoKey(first), std::nullopt);
  const std::string stored = first.crypto()->Encrypt("opinion");
  std::filesystem::remove(root() / "appdata" / "kestrowan" / "secure.key");

  SecureStore second;
  ASSERT_EQ(InitCryptoKey(second), std::nullopt);
  EXPECT_TRUE(second.crypto()->hasKey());
  // The new key does not match the field's tag, so Decrypt hands back the stored text unchanged.
  EXPECT_EQ(second.crypto()->Decrypt(stored), stored);
}

}  // namespace
}  // namespace kestrowan::core
