/*
 * Calls the draft and asset operations by name through the binder, so the argument order, the JSON
 * conversion and the error texts are checked as the page meets them. Stores come from the shared
 * test base, and the services are bound once for each test.
 */
#include <gtest/gtest.h>

#include "core/binder.h"
#include "documents/bindings.h"
#include "documents/hwp_sender.h"
#include "documents/store_test_support.h"

namespace kestrowan::documents {
namespace {

// The velmora stores as the page calls them: JSON arguments in, JSON or the message out.
class VelmoraBindingsTest : public testing::StoreTest {
 protected:
  VelmoraBindingsTest() { bindDocumentsOperations(binder_, services_); }

  bridge::CallOutcome call(const std::string& operation, const std::string& args) { return binder_.invoke(operation, args); }

  core::AppState state_;
  base::HttpClient http_;
  HwpTaskQueue queue_{1};
  HwpTaskSender sender_{queue_};
  DocumentsServices services_{state_, http_, secure_, sender_};
  core::Binder binder_;
};

TEST_F(VelmoraBindingsTest, DraftsAndAssetsThroughTheBridge) {
  // The empty first argument asks for a new draft, and the id made for it comes back as the
  // result.
  const auto saved = call("SaveLocalVelmoraDraft", R"(["", "동의서", "[]", "[]", "[\"u1\"]", "a.pdf", ["cGFnZQ=="]])");
  ASSERT_TRUE(saved.ok) << saved.error;
  const std::string id = saved.result.get<std::string>();

  // Null in place of the page array is accepted as no pages.
  const auto none = call("SaveLocalVelmoraDraft", R"(["", "빈 문서", "[]", "[]", "[]", "", null])");
  ASSERT_TRUE(none.ok) << none.error;

  const auto got = call("GetLocalVelmoraDraft", base::Json::array({id}).dump());
  ASSERT_TRUE(got.ok) << got.error;
  // The image is decoded to a file on saving and encoded again on reading, so equal text proves
  // the round trip.
  EXPECT_EQ(got.result["page_images_base64"], base::Json::array({"cGFnZQ=="}));
  EXPECT_EQ(got.result["target_users_json"], R"(["u1"])");

  // This id would lead out of the image folder.
  const auto bad = call("SaveLocalVelmoraDraft", R"(["../x", "t", "[]", "[]", "[]", "", []])");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, kDraftIdUnsafe);
  const auto missing = call("GetLocalVelmoraDraft", R"(["nope"])");
  EXPECT_EQ(missing.error, "초안 문서 조회 실패: sql: no rows in result set");

  ASSERT_TRUE(call("SaveDerezorAsset", R"(["stamp", "u-7", "[\"data:image/png;base64,AA\"]"])").ok);
  EXPECT_EQ(call("LoadDerezorAsset", R"(["stamp", "u-7"])").result, R"(["data:image/png;base64,AA"])");
  // Nothing was saved under "doc", which is an answer with found false and empty texts, not an
  // error.
  EXPECT_EQ(call("HasVelmoraDraft", R"(["doc"])").result, false);
  EXPECT_EQ(call("LoadVelmoraDraft", R"(["doc"])").result.dump(), R"({"found":false,"fields_json":"","strokes_json":""})");
}

}  // namespace
}  // namespace kestrowan::documents
