/*
 * Tests the profile store through its public methods and, beside them, through the raw settings it
 * writes. Some tests save through the store and then look at the encrypted value; others plant a
 * setting by hand to reach states that a normal save would not produce. Failures are compared by
 * their message where the order of the checks matters, and the last two tests take away the store
 * or the encryption key.
 */
#include "session/personal_profile.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "core/returned_error.h"
#include "session/personal_settings.h"
#include "session/session_test_support.h"

namespace kestrowan::session {
namespace {

using core::test_support::returnedError;

// Works on the services of the process that SessionTest provides; they are fetched anew on each
// call, so the helpers also hold after a restart() within a test.
class PersonalProfileTest : public test_support::SessionTest {
 protected:
  PersonalProfileStore& profiles() { return proc().services.personal_profile; }
  // Shows the JSON as it was written, before from_json hides missing or mistyped members.
  std::string storedJson(const char* key) {
    return proc().secure.crypto()->Decrypt(proc().settings.getAppSetting(key));
  }
  void saveExpectingError(const PersonalProfile& p, const std::string& message) {
    EXPECT_EQ(returnedError([&] { profiles().SavePersonalProfile(p); }), message);
  }
  void changeExpectingError(const std::string& current, const std::string& next, const std::string& message) {
    EXPECT_EQ(returnedError([&] { profiles().ChangePersonalLocalPassword(current, next); }), message);
  }
};

TEST_F(PersonalProfileTest, SaveNormalisesEncryptsAndKeepsTheHashWhenNoPasswordIsGiven) {
  PersonalProfile p;
  p.login_id = "  Teacher@School.KR ";
  p.name = "  김교사 ";
  p.phone = " 010-1234-5678 ";
  p.grade = 3;
  // The spaces inside and around the password are deliberate: they must survive into the hash,
  // unlike those around the name and phone.
  p.password = " pass word ";
  profiles().SavePersonalProfile(p);

  const std::string raw = proc().settings.getAppSetting(kPersonalProfileKey);
  EXPECT_EQ(raw.find("김교사"), std::string::npos) << "stored in clear";
  const std::string json = storedJson(kPersonalProfileKey);
  EXPECT_EQ(json.find("\"password\""), std::string::npos);
  // Name directly followed by phone shows both values trimmed and the members in their declared
  // order.
  EXPECT_NE(json.find(R"("name":"김교사","phone":"010-1234-5678")"), std::string::npos) << json;

  PersonalProfile secret = profiles().getPersonalProfileWithSecret();
  EXPECT_EQ(secret.login_id, "teacher@school.kr");
  // bcrypt hashes begin with "$2", so this tells a hash from the typed password.
  EXPECT_EQ(secret.password_hash.rfind("$2", 0), 0u);
  const PersonalProfile shown = profiles().GetPersonalProfile();
  EXPECT_TRUE(shown.password_hash.empty());
  // class_num is 0 and therefore left out, while grade 3 is written.
  EXPECT_EQ(base::Json(shown).dump(), R"({"login_id":"teacher@school.kr","name":"김교사","phone":"010-1234-5678","grade":3})");
  EXPECT_TRUE(profiles().HasPersonalProfile());
  EXPECT_TRUE(profiles().HasPersonalCredentials());

  // A later form save without password or login id keeps both; a blank password is no password.
  PersonalProfile form;
  // Phone is left unset on purpose: unlike the hash and the login id, it has to be emptied by this
  // save.
  form.name = "김교사";
  form.class_num = 4;
  form.password = "   ";
  profiles().SavePersonalProfile(form);
  const PersonalProfile after = profiles().getPersonalProfileWithSecret();
  EXPECT_EQ(after.password_hash, secret.password_hash);
  EXPECT_EQ(after.login_id, "teacher@school.kr");
  EXPECT_TRUE(after.phone.empty());
  EXPECT_EQ(after.class_num, 4);
  // The closing quote in the pattern keeps the password_hash key from matching.
  EXPECT_EQ(storedJson(kPersonalProfileKey).find("password\""), std::string::npos);
  // The id matches in spite of its capitals and trailing space; the password matches only with its
  // own spaces.
  EXPECT_TRUE(profiles().VerifyPersonalLocalLogin("TEACHER@school.kr ", " pass word "));

  PersonalProfile blank;
  blank.name = "   ";
  saveExpectingError(blank, kPersonalNameRequired);
  // The refused save must leave the profile of the save before it untouched.
  EXPECT_EQ(profiles().getPersonalProfileWithSecret().class_num, 4);
}

TEST_F(PersonalProfileTest, ProfilesStoredBeforeThePhoneAndUnreadableOnesReadSafely) {
  // Planted as plain JSON, which the read path gives back as it is. The text "3" is not converted,
  // so grade reads as 0, and the numeric hash reads as empty.
  ASSERT_FALSE(proc().settings.setAppSetting(kPersonalProfileKey,
                                             R"({"login_id":"a@b.kr","name":"이름","grade":"3","password_hash":7})"));
  const PersonalProfile older = profiles().getPersonalProfileWithSecret();
  EXPECT_EQ(older.name, "이름");
  EXPECT_EQ(older.grade, 0);
  EXPECT_TRUE(older.password_hash.empty());
  EXPECT_TRUE(older.phone.empty());
  EXPECT_FALSE(profiles().HasPersonalCredentials());

  ASSERT_FALSE(proc().settings.setAppSetting(kPersonalProfileKey, "not json"));
  EXPECT_FALSE(profiles().HasPersonalProfile());
  // With no stored hash the sign-in is refused before any comparison, even for an empty password.
  EXPECT_FALSE(profiles().VerifyPersonalLocalLogin("a@b.kr", ""));
}

TEST_F(PersonalProfileTest, LocalSignInChecksTheIdLooselyAndThePasswordExactly) {
  struct Case {
    const char* stored_login;
    const char* stored_hash;  // nullptr: bcrypt of "비밀번호123"
    const char* login;
    const char* password;
    bool accepted;
  };
  // Stored hashes of this form must be accepted as well as bcrypt ones.
  const std::string old_sha = hashDeterministic("비밀번호123");
  // The id ignores case, also beyond ASCII (É matches é), and outer spaces. The password tolerates
  // neither an added space nor a changed digit, and an empty hash matches nothing.
  const Case cases[] = {
      {"t@s.kr", nullptr, " T@S.kr ", "비밀번호123", true},
      {"élève@s.kr", nullptr, " ÉLÈVE@S.KR", "비밀번호123", true},
      {"t@s.kr", nullptr, "t@s.kr", " 비밀번호123", false},
      {"t@s.kr", nullptr, "other@s.kr", "비밀번호123", false},
      {"", nullptr, "anyone@s.kr", "비밀번호123", true},
      {"t@s.kr", old_sha.c_str(), "t@s.kr", "비밀번호123", true},
      {"t@s.kr", old_sha.c_str(), "t@s.kr", "비밀번호124", false},
      {"t@s.kr", "", "t@s.kr", "", false},
  };
  for (const Case& c : cases) {
    PersonalProfile p;
    p.login_id = c.stored_login;
    p.name = "이름";
    p.password_hash = c.stored_hash ? c.stored_hash : hashOfflinePassword("비밀번호123", test_support::kTestBcryptCost);
    // Written past SavePersonalProfile, which would normalise the login id and hash a password;
    // here the record must hold exactly the case's values.
    ASSERT_FALSE(proc().settings.setAppSetting(kPersonalProfileKey,
                                               proc().secure.crypto()->Encrypt(base::Json(p).dump())));
    EXPECT_EQ(profiles().VerifyPersonalLocalLogin(c.login, c.password), c.accepted)
        << c.stored_login << " / " << c.login << " / " << c.password;
  }
}

TEST_F(PersonalProfileTest, ChangingTheLocalPasswordFailsAtTheFirstBrokenRule) {
  // The new password is long enough, so the missing hash is the only rule broken.
  changeExpectingError("x", "abcdefgh", kNoLocalPassword);
  PersonalProfile p;
  p.login_id = "t@s.kr";
  p.name = "이름";
  p.password = "current-pw";
  profiles().SavePersonalProfile(p);

  changeExpectingError("wrong", "abcdefgh", kCurrentPasswordMismatch);
  // Seven characters, one too few. The next call has eight with its spaces but six once trimmed.
  changeExpectingError("current-pw", "abcdefg", kNewPasswordTooShort);
  changeExpectingError("current-pw", " abcdef ", kNewPasswordTooShort);

  // Eight Hangul syllables take 24 bytes in UTF-8; counted as characters they just reach the
  // minimum.
  profiles().ChangePersonalLocalPassword("current-pw", "가나다라마바사아");
  EXPECT_TRUE(profiles().VerifyPersonalLocalLogin("t@s.kr", "가나다라마바사아"));
  EXPECT_FALSE(profiles().VerifyPersonalLocalLogin("t@s.kr", "current-pw"));
  EXPECT_EQ(profiles().GetPersonalProfile().name, "이름");
}

TEST_F(PersonalProfileTest, SessionIsStoredEncryptedDeletedWhenBlankAndClearedWithTheProfile) {
  profiles().SavePersonalSession({"tok", "t@s.kr", "김교사"});
  EXPECT_EQ(proc().settings.getAppSetting(kPersonalSessionKey).find("tok"), std::string::npos);
  EXPECT_EQ(base::Json(profiles().GetPersonalSession()).dump(), R"({"token":"tok","email":"t@s.kr","name":"김교사"})");

  // The blank token and e-mail make this a delete, although a name is given.
  profiles().SavePersonalSession({" ", "", "이름만"});
  EXPECT_TRUE(proc().settings.getAppSetting(kPersonalSessionKey).empty());

  // Leaves a session with an e-mail only, which the clearing below has to remove along with the
  // profile.
  profiles().SavePersonalSession({"", "t@s.kr", ""});
  EXPECT_EQ(base::Json(profiles().GetPersonalSession()).dump(), R"({"email":"t@s.kr"})");

  PersonalProfile p;
  p.name = "이름";
  p.password = "pw-12345";
  profiles().SavePersonalProfile(p);
  profiles().ClearPersonalProfile();
  EXPECT_FALSE(profiles().HasPersonalCredentials());
  EXPECT_TRUE(profiles().GetPersonalSession().email.empty());
}

TEST_F(PersonalProfileTest, WithoutAStoreReadsAreEmptyAndWritesFailButDeletesSucceed) {
  restart(false);
  PersonalProfile p;
  p.name = "이름";
  EXPECT_THROW(profiles().SavePersonalProfile(p), core::OpError);
  EXPECT_THROW(profiles().SavePersonalSession({"tok", "", ""}), core::OpError);
  // An empty session is a delete, so a closed store is no error here, unlike in the save above.
  EXPECT_NO_THROW(profiles().SavePersonalSession({}));
  EXPECT_NO_THROW(profiles().ClearPersonalProfile());
  EXPECT_FALSE(profiles().HasPersonalProfile());
  // The profile reads as empty without a store, so the change already stops at the missing hash.
  EXPECT_THROW(profiles().ChangePersonalLocalPassword("a", "abcdefgh"), core::OpError);
}

TEST_F(PersonalProfileTest, WithoutAKeyNothingIsWrittenInClear) {
  // Replaces the crypto object with a default-made one that has no key. Encryption comes before
  // the write, so its failure must leave both settings empty.
  proc().secure.publishCrypto(std::make_shared<const core::Crypto>());
  PersonalProfile p;
  p.name = "이름";
  EXPECT_THROW(profiles().SavePersonalProfile(p), core::OpError);
  EXPECT_THROW(profiles().SavePersonalSession({"tok", "", ""}), core::OpError);
  EXPECT_TRUE(proc().settings.getAppSetting(kPersonalProfileKey).empty());
  EXPECT_TRUE(proc().settings.getAppSetting(kPersonalSessionKey).empty());
}

}  // namespace
}  // namespace kestrowan::session
