/*
 * Checks the signer drafts and the asset rows through the public calls, and looks into the table
 * directly where those calls would hide a difference. The fixture supplies a working store; the
 * last test uses an empty SecureStore to pin which calls throw and which answer quietly.
 */
#include "documents/velmora_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/op_error.h"
#include "core/test_stores.h"
#include "documents/store_test_support.h"

namespace kestrowan::documents {
namespace {

using testing::errorOf;

class VelmoraStoreTest : public testing::StoreTest {
 protected:
  std::string column(const std::string& sql, const std::string& key) {
    return secure_.store()->with([&](core::Connection& c) {
      core::Statement s = c.prepare(sql);
      s.bindAll(key);
      return s.step() ? s.text(0) : std::string("<none>");
    });
  }
  VelmoraStore store_{secure_};
};

TEST_F(VelmoraStoreTest, SignerDraftsAreKeptVerbatimByDocument) {
  EXPECT_FALSE(store_.HasVelmoraDraft("doc-1"));
  EXPECT_EQ(base::dumpJson(base::Json(store_.LoadVelmoraDraft("doc-1"))),
            R"({"found":false,"fields_json":"","strokes_json":""})");
  // Strokes that are not JSON are accepted without an error. The second save then replaces both
  // texts, and doc-2 is there to show that the delete touches one document only.
  store_.SaveVelmoraDraft("doc-1", R"([{"id":"f","value":"홍길동"}])", "not json at all");
  store_.SaveVelmoraDraft("doc-1", R"([{"id":"f","value":"김철수"}])", "[]");
  store_.SaveVelmoraDraft("doc-2", "[]", "[]");
  EXPECT_TRUE(store_.HasVelmoraDraft("doc-1"));
  const VelmoraDraftResult got = store_.LoadVelmoraDraft("doc-1");
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.fields_json, R"([{"id":"f","value":"김철수"}])");
  EXPECT_EQ(got.strokes_json, "[]");
  store_.DeleteVelmoraDraft("doc-1");
  EXPECT_FALSE(store_.HasVelmoraDraft("doc-1"));
  EXPECT_TRUE(store_.HasVelmoraDraft("doc-2"));
}

// Each case is checked twice, by the literal key in the table and by type and user through the
// loader, so an error made alike in saving and loading still shows.
TEST_F(VelmoraStoreTest, AssetKeysFollowTypeAndUser) {
  struct Case {
    const char* type;
    const char* user;
    const char* key;
  };
  for (const Case& c : {Case{"signature", "t-17", "signature_t-17"}, Case{"signature", "", "signature"},
                        Case{"stamp", "t-17", "stamp_t-17"}, Case{"stamp", "", "stamp"}}) {
    SCOPED_TRACE(c.key);
    const std::string text = std::string("[\"") + c.key + "\"]";
    store_.SaveDerezorAsset(c.type, c.user, text);
    EXPECT_EQ(column("SELECT vector_json FROM local_derezor_assets WHERE id = ?", c.key), text);
    EXPECT_EQ(store_.LoadDerezorAsset(c.type, c.user), text);
  }
  store_.SaveDerezorAsset("stamp", "t-17", "");
  EXPECT_EQ(store_.LoadDerezorAsset("stamp", "t-17"), "") << "an emptied asset reads empty";
  EXPECT_EQ(column("SELECT vector_json FROM local_derezor_assets WHERE id = ?", "stamp_t-17"), "");
  EXPECT_EQ(store_.LoadDerezorAsset("signature", "someone-else"), "");
}

// One user with two types makes two keys, signature_u and stamp_u, so the second save inserts its
// own row and leaves the first one's type alone.
TEST_F(VelmoraStoreTest, TheFirstSaveOfAKeyFixesItsType) {
  store_.SaveDerezorAsset("signature", "u", "[[]]");
  store_.SaveDerezorAsset("stamp", "u", "[\"data:image/png;base64,x\"]");
  EXPECT_EQ(column("SELECT asset_type FROM local_derezor_assets WHERE id = ?", "signature_u"), "signature");
  EXPECT_EQ(column("SELECT asset_type FROM local_derezor_assets WHERE id = ?", "stamp_u"), "stamp");
}

// Deletion goes with the reads here: without a store there is nothing to remove, so it reports no
// error.
TEST(VelmoraStoreWithoutStoreTest, WritesFailReadsAnswerEmpty) {
  core::SecureStore none;
  VelmoraStore store(none);
  EXPECT_EQ(errorOf([&] { store.SaveVelmoraDraft("d", "[]", "[]"); }), "로컬 DB가 초기화되지 않았습니다");
  EXPECT_EQ(errorOf([&] { store.SaveDerezorAsset("stamp", "", "x"); }), "로컬 DB가 초기화되지 않았습니다");
  EXPECT_EQ(errorOf([&] { store.DeleteVelmoraDraft("d"); }), "<no error>");
  EXPECT_FALSE(store.HasVelmoraDraft("d"));
  EXPECT_FALSE(store.LoadVelmoraDraft("d").found);
  EXPECT_EQ(store.LoadDerezorAsset("stamp", ""), "");
}

}  // namespace
}  // namespace kestrowan::documents
