/*
 * Checks ConvertedPages on the store of the StoreTest fixture, and once on a SecureStore that was
 * never opened. The store tests save pages, read or clear them through the public methods, and
 * count the rows directly where a replaced page must not leave a second one. The last test fixes
 * the JSON form of the read result.
 */
#include "documents/converted_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/base64.h"
#include "core/op_error.h"
#include "core/test_stores.h"
#include "documents/store_test_support.h"

namespace kestrowan::documents {
namespace {

using testing::errorOf;

class ConvertedPagesTest : public testing::StoreTest {
 protected:
  // Holds a reference to secure_, which belongs to the base class and so is built earlier and
  // destroyed later.
  ConvertedPages pages_{secure_};
};

TEST_F(ConvertedPagesTest, ASecondSaveReplacesAndBadBase64KeepsTheEarlierImage) {
  // The explicit lengths keep the zero byte and the text behind it; a plain C string would end
  // after PNG.
  const std::string first("\x89PNG\0first", 10), second("\x89PNG\0second", 11);
  pages_.SaveConvertedPage("s1", 0, base::base64Encode(first));
  pages_.SaveConvertedPage("s1", 0, base::base64Encode(second));
  pages_.SaveConvertedPage("s2", 0, base::base64Encode(first));

  GetConvertedPageResult got = pages_.GetConvertedPage("s1", 0);
  ASSERT_TRUE(got.success);
  EXPECT_EQ(base::base64Decode(got.base64), second);
  // Three saves leave two rows, page 0 of s1 and of s2, since the second save replaced the first.
  EXPECT_EQ(core::test_support::countRows(*secure_.store(), "temp_converted_pages"), 2);

  EXPECT_NE(errorOf([&] { pages_.SaveConvertedPage("s1", 0, "not base64!"); }), "<no error>");
  EXPECT_EQ(base::base64Decode(pages_.GetConvertedPage("s1", 0).base64), second);
}

TEST_F(ConvertedPagesTest, MissingPagesAndClearedSessionsAreNotFound) {
  pages_.SaveConvertedPage("s1", 0, base::base64Encode("a"));
  pages_.SaveConvertedPage("s1", 1, base::base64Encode("b"));
  pages_.SaveConvertedPage("other", 0, base::base64Encode("c"));
  // A session id that looks like SQL is only a value.
  pages_.SaveConvertedPage("x' OR '1'='1", 0, base::base64Encode("d"));

  GetConvertedPageResult never = pages_.GetConvertedPage("s1", 7);
  EXPECT_FALSE(never.success);
  EXPECT_EQ(never.error, "page not found");
  EXPECT_EQ(never.base64, "");

  pages_.ClearConvertedPages("s1");
  pages_.ClearConvertedPages("s1");  // nothing left: still fine
  // Were the id pasted into the SQL, the condition would hold for every row and the page of
  // "other" would vanish too.
  pages_.ClearConvertedPages("x' OR '1'='1");
  for (int idx : {0, 1}) EXPECT_EQ(pages_.GetConvertedPage("s1", idx).error, "page not found");
  EXPECT_TRUE(pages_.GetConvertedPage("other", 0).success);
}

TEST(ConvertedPagesWithoutStore, AllThreeReportTheMissingStore) {
  core::SecureStore closed;
  ConvertedPages pages(closed);
  EXPECT_EQ(errorOf([&] { pages.SaveConvertedPage("s", 0, "YQ=="); }), "local db not initialized");
  EXPECT_EQ(errorOf([&] { pages.ClearConvertedPages("s"); }), "local db not initialized");
  // Reading does not throw: the same message arrives in the result.
  GetConvertedPageResult got = pages.GetConvertedPage("s", 0);
  EXPECT_FALSE(got.success);
  EXPECT_EQ(got.error, "local db not initialized");
}

TEST(ConvertedPagesJson, KeysInOrderAndErrorOmittedWhenEmpty) {
  EXPECT_EQ(base::Json(GetConvertedPageResult{true, "YQ==", ""}).dump(), R"({"success":true,"base64":"YQ=="})");
  EXPECT_EQ(base::Json(GetConvertedPageResult{false, "", "page not found"}).dump(),
            R"({"success":false,"base64":"","error":"page not found"})");
}

}  // namespace
}  // namespace kestrowan::documents
