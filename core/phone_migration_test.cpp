/*
 * Runs the phone number migration on a store with the real schema and checks what each row holds
 * afterwards. Rows go in with a fixed old timestamp, so a changed updated_at shows that the
 * migration wrote the row. One test calls the read and write halves separately to place an edit
 * between them.
 */
#include "core/phone_migration.h"

#include <gtest/gtest.h>

#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::core {
namespace {

// The migration stamps rows with CURRENT_TIMESTAMP, which cannot equal this date on a clock that
// is set right.
constexpr char kOld[] = "2000-01-01 00:00:00";

struct Row {
  std::optional<std::string> phone;
  std::optional<std::string> phone2;
  std::string updated_at;
};

class PhoneMigrationTest : public test_support::TempProfile {
 protected:
  // A 32-character key is one the migration can use; the keyless test takes 31 characters for the
  // opposite.
  PhoneMigrationTest() : crypto_(std::make_shared<const Crypto>(std::string(32, 'k'))) {}

  void SetUp() override {
    store_ = test_support::openWithSchema(root() / "s.db");
    secure_.publishCrypto(crypto_);
    secure_.publishStore(store_);
  }

  // nullopt stands for a NULL column, which the migration treats differently from an empty text.
  void insert(const std::string& id, const std::optional<std::string>& phone,
              const std::optional<std::string>& phone2) {
    store_->with([&](Connection& c) {
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num, parent_phone, parent_phone2, "
             "updated_at) VALUES (?, 1, 'n', 1, 1, ?, ?, ?)",
             id, phone, phone2, kOld);
    });
  }

  Row row(const std::string& id) {
    return store_->with([&](Connection& c) {
      Statement stmt = c.prepare("SELECT parent_phone, parent_phone2, updated_at FROM local_students WHERE id = ?");
      stmt.bindAll(id);
      EXPECT_TRUE(stmt.step());
      return Row{stmt.optText(0), stmt.optText(1), stmt.text(2)};
    });
  }

  std::shared_ptr<const Crypto> crypto_;
  std::shared_ptr<Store> store_;
  SecureStore secure_;
};

TEST_F(PhoneMigrationTest, EncryptsClearNumbersOnly) {
  const std::string encrypted = crypto_->encryptLocalPhone("010-9999-0000");
  struct Case {
    const char* id;
    std::optional<std::string> phone, phone2;
    // What each field reads back as; nullopt: stored text unchanged.
    std::optional<std::string> read1, read2;
    bool touched;
  };
  // Three blanks are not empty, but they trim to an empty text that decrypts to itself, so the
  // field counts as clear and is encrypted. A row with a NULL phone2 is skipped whole, even though
  // its first number is clear. In a row with one encrypted number, that number is written back
  // unchanged beside the new one.
  const std::vector<Case> cases = {
      {"clear_and_empty", "010-1234-5678", "", "010-1234-5678", std::nullopt, true},
      {"both_clear", "010-1", "010-2", "010-1", "010-2", true},
      {"blanks_around", " 010-3333-4444 ", "", "010-3333-4444", std::nullopt, true},
      {"one_encrypted", encrypted, "010-5", std::nullopt, "010-5", true},
      {"already_encrypted", encrypted, "", std::nullopt, std::nullopt, false},
      {"phone2_null", "010-7", std::nullopt, std::nullopt, std::nullopt, false},
      {"both_empty", "", "", std::nullopt, std::nullopt, false},
      {"blank_only", "   ", "", "", std::nullopt, true},
  };
  for (const auto& c : cases) insert(c.id, c.phone, c.phone2);

  migrateSecureDB(secure_);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Row r = row(c.id);
    // Catches a needless write too: a row whose numbers stay the same must also keep its old
    // stamp.
    EXPECT_EQ(r.updated_at != kOld, c.touched);
    if (c.read1) {
      // The stored text must differ from the input before decrypting it proves anything, as the
      // read-back alone could pass on clear text.
      EXPECT_NE(r.phone, c.phone);
      EXPECT_EQ(crypto_->decryptLocalPhone(*r.phone), *c.read1);
    } else {
      EXPECT_EQ(r.phone, c.phone);
    }
    if (c.read2) {
      EXPECT_NE(r.phone2, c.phone2);
      EXPECT_EQ(crypto_->decryptLocalPhone(*r.phone2), *c.read2);
    } else {
      EXPECT_EQ(r.phone2, c.phone2);
    }
  }

  // Nothing is left to do on the next start.
  EXPECT_TRUE(readPhoneChanges(*store_, *crypto_).empty());
}

TEST_F(PhoneMigrationTest, WithoutUsableKeyNothingChanges) {
  insert("s1", "010-1234-5678", "010-2");
  SecureStore keyless;
  keyless.publishCrypto(std::make_shared<const Crypto>(std::string(31, 'k')));
  keyless.publishStore(store_);
  migrateSecureDB(keyless);
  const Row r = row("s1");
  EXPECT_EQ(r.phone, "010-1234-5678");
  EXPECT_EQ(r.updated_at, kOld);
  // Calling the read directly goes past the hasKey test in migrateSecureDB, and it still must
  // offer no change for a row with two clear numbers.
  EXPECT_TRUE(readPhoneChanges(*store_, Crypto(std::string(31, 'k'))).empty());
}

TEST_F(PhoneMigrationTest, EditMadeWhileItRunsIsKept) {
  insert("s1", "010-1111", "");
  insert("s2", "010-2222", "");
  // From here on the changes carry the old numbers 010-1111 and 010-2222, which the later write
  // compares with the rows.
  const auto changes = readPhoneChanges(*store_, *crypto_);
  ASSERT_EQ(changes.size(), 2u);
  // The teacher saves a new number for s1 between the read and the write.
  const std::string edited = crypto_->encryptLocalPhone("010-9876");
  store_->with([&](Connection& c) {
    c.exec("UPDATE local_students SET parent_phone = ? WHERE id = 's1'", edited);
  });
  writePhoneChanges(*store_, changes);
  // The row for s1 no longer holds 010-1111, so the UPDATE's WHERE clause matches nothing and the
  // edit stands. The change for s2 is still written, as each row has its own statement.
  EXPECT_EQ(row("s1").phone, edited);
  EXPECT_EQ(crypto_->decryptLocalPhone(*row("s2").phone), "010-2222");
}

TEST_F(PhoneMigrationTest, WithoutStoreDoesNothing) {
  // With nothing published the handle tests false, and the migration returns before it touches a
  // key or a store.
  SecureStore empty;
  EXPECT_NO_THROW(migrateSecureDB(empty));
}

}  // namespace
}  // namespace kestrowan::core
