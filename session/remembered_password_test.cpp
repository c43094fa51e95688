#include "session/remembered_password.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/op_error.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::session {
namespace {

const std::string kKey(32, 'k');

class RememberedPasswordTest : public core::test_support::TempProfile {
 protected:
  void openStore() { secure.publishStore(core::test_support::openWithSchema(root() / "store" / "secure_local.db")); }
  void useKey(const std::string& key) { secure.publishCrypto(std::make_shared<const core::Crypto>(key)); }

  std::string errorOf(const std::string& mode, const std::string& password) {
    try {
      remembered.SaveRememberedPassword(mode, password);
    } catch (const core::OpError& e) {
      return e.what();
    }
    return "";
  }

  core::SecureStore secure;
  core::AppSettings settings{secure};
  RememberedPassword remembered{settings, secure};
};

TEST_F(RememberedPasswordTest, KeepsEachModeEncryptedAndApart) {
  openStore();
  useKey(kKey);
  remembered.SaveRememberedPassword("school", "교사비번 123!");
  remembered.SaveRememberedPassword("personal", "personal-pw");

  const std::string stored = settings.getAppSetting("remembered_password_school");
  EXPECT_FALSE(stored.empty());
  // Korean text cannot occur in the Base64 form by chance, so this test is deterministic.
  EXPECT_EQ(stored.find("교사비번"), std::string::npos);
  EXPECT_EQ(secure.crypto()->Decrypt(stored), "교사비번 123!");
  EXPECT_NE(stored, settings.getAppSetting("remembered_password_personal"));
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "교사비번 123!");
  EXPECT_EQ(remembered.GetRememberedPassword("personal"), "personal-pw");

  // Saving again replaces; an empty password removes only that mode's key.
  remembered.SaveRememberedPassword("school", "second");
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "second");
  remembered.SaveRememberedPassword("school", "");
  EXPECT_EQ(settings.getAppSetting("remembered_password_school"), "");
  EXPECT_EQ(core::test_support::countRows(*secure.store(), "app_settings"), 1);
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "");
  EXPECT_EQ(remembered.GetRememberedPassword("personal"), "personal-pw");
}

TEST_F(RememberedPasswordTest, FailsAndStoresNothingWithoutStoreOrKey) {
  // No store at all.
  useKey(kKey);
  EXPECT_EQ(errorOf("school", "pw"), "secure DB not initialized");
  EXPECT_EQ(errorOf("school", ""), "secure DB not initialized");
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "");

  // A store without a usable key: nothing is written, in clear or otherwise.
  openStore();
  useKey("short");
  EXPECT_EQ(errorOf("school", "pw"), "local encryption key not available");
  EXPECT_EQ(core::test_support::countRows(*secure.store(), "app_settings"), 0);
  // Forgetting still works without the key.
  settings.setAppSetting("remembered_password_school", "leftover");
  EXPECT_EQ(errorOf("school", ""), "");
  EXPECT_EQ(core::test_support::countRows(*secure.store(), "app_settings"), 0);
}

TEST_F(RememberedPasswordTest, AnythingThatDoesNotOpenReadsAsNone) {
  openStore();
  useKey(kKey);
  remembered.SaveRememberedPassword("school", "pw-under-old-key");
  // Another key (the key file was replaced): the stored text is not handed out as a password.
  useKey(std::string(32, 'z'));
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "");
  // Without a key Decrypt passes text through; that is no password either.
  useKey("");
  EXPECT_EQ(remembered.GetRememberedPassword("school"), "");
  // A value written in clear by hand.
  useKey(kKey);
  settings.setAppSetting("remembered_password_personal", "plain");
  EXPECT_EQ(remembered.GetRememberedPassword("personal"), "");
}

TEST_F(RememberedPasswordTest, OnlyTheTwoModesHaveKeys) {
  openStore();
  useKey(kKey);
  for (const char* mode : {"School", "", "admin", "school "}) {
    EXPECT_EQ(errorOf(mode, "pw"), std::string("invalid mode: ") + mode) << mode;
    EXPECT_EQ(remembered.GetRememberedPassword(mode), "") << mode;
  }
  EXPECT_EQ(core::test_support::countRows(*secure.store(), "app_settings"), 0);
}

TEST_F(RememberedPasswordTest, BoundOperationsAnswerThePage) {
  openStore();
  useKey(kKey);
  core::Binder binder;
  bindRememberedPasswordOperations(binder, remembered);
  EXPECT_TRUE(binder.invoke("SaveRememberedPassword", R"(["school", "pw1"])").ok);
  const auto got = binder.invoke("GetRememberedPassword", R"(["school"])");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.result, "pw1");
  const auto bad = binder.invoke("SaveRememberedPassword", R"(["other", "pw1"])");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "invalid mode: other");
}

}  // namespace
}  // namespace kestrowan::session
