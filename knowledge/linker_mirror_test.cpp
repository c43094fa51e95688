/*
 * Checks the mirror against a real database in a temporary profile: what a sync replaces, what a
 * failed one leaves behind, and how stored flags read back. The fixture publishes its store to the
 * SecureStore that the mirror reads, and keeps a handle to it so a test can write rows directly.
 * The last test uses a SecureStore with nothing published.
 */
#include "knowledge/linker_mirror.h"

#include <gtest/gtest.h>

#include "core/op_error.h"
#include "core/test_profile.h"
#include "core/test_stores.h"
#include "knowledge/knowledge_test_support.h"

namespace kestrowan::knowledge {
namespace {

using test_support::errorOf;

// A complete link as the page might send it, with one key the parser does not know, so each sync
// built from it also covers ignored keys.
base::Json link(const std::string& id, int64_t sort_order, bool own = true) {
  return base::Json{{"id", id},          {"title", "링크 " + id},   {"url", "https://" + id + ".example"},
                    {"student_url", ""}, {"category", "general"},   {"is_shared", false},
                    {"share_teachers", true}, {"share_class", false}, {"target_ids", "[\"u7\"]"},
                    {"is_own", own},     {"sort_order", sort_order}, {"extra", "ignored"}};
}

std::vector<std::string> idsOf(const std::vector<Bookmark>& links) {
  std::vector<std::string> out;
  for (const auto& l : links) out.push_back(l.id);
  return out;
}

// The mirror holds a reference to secure_, so secure_ is declared before it and outlives it.
class LinkerMirrorTest : public core::test_support::TempProfile {
 protected:
  LinkerMirrorTest() {
    store_ = std::shared_ptr<core::Store>(core::test_support::openWithSchema(root() / "secure_local.db"));
    secure_.publishStore(store_);
  }
  void sync(const base::Json& links) { mirror_.SyncLinkers(base::dumpJson(links)); }

  core::SecureStore secure_;
  std::shared_ptr<core::Store> store_;
  LinkerMirror mirror_{secure_};
};

// "b" is inserted before "a" but has the higher sort_order, so the expected a, b cannot come from
// insertion order. "old" must be gone, as the second sync replaces the list instead of adding to
// it.
TEST_F(LinkerMirrorTest, ReplacesTheMirrorAndReadsItBackBySortOrder) {
  sync(base::Json::array({link("old", 0)}));
  sync(base::Json::array({link("b", 2, false), link("a", 1)}));

  const auto links = mirror_.GetLocalLinkers();
  EXPECT_EQ(idsOf(links), (std::vector<std::string>{"a", "b"}));
  // Comparing the whole dump pins the names and order of the fields and shows that "extra" was
  // dropped.
  EXPECT_EQ(base::dumpJson(base::Json(links[0])),
            R"({"id":"a","title":"링크 a","url":"https://a.example","student_url":"","category":"general",)"
            R"("is_shared":false,"share_teachers":true,"share_class":false,"target_ids":"[\"u7\"]","is_own":true,)"
            R"("sort_order":1})");
  EXPECT_FALSE(links[1].is_own);
}

// A row is put in before each case, so an empty result proves that the sync deleted it.
TEST_F(LinkerMirrorTest, NullOrEmptyListEmptiesTheMirror) {
  for (const char* empty : {"null", "[]"}) {
    sync(base::Json::array({link("a", 0)}));
    mirror_.SyncLinkers(empty);
    EXPECT_TRUE(mirror_.GetLocalLinkers().empty()) << empty;
  }
}

// The first four cases fail while parsing, before the table is touched; the last fails inside the
// transaction and depends on its rollback. "keep" must survive both kinds.
TEST_F(LinkerMirrorTest, FailedSyncKeepsThePreviousRows) {
  sync(base::Json::array({link("keep", 0)}));
  const struct {
    std::string json;
    std::string error_part;
  } cases[] = {
      {"[{\"id\":", "parse"},
      {"{\"id\":\"x\"}", "expected a JSON array of links"},
      {R"([{"id":"x","is_shared":"yes"}])", "link 0: is_shared is not a boolean"},
      {R"([{"id":"x","sort_order":1.5}])", "link 0: sort_order is not an integer"},
      // The second insert breaks the primary key after the delete and the first insert ran.
      {base::dumpJson(base::Json::array({link("dup", 0), link("dup", 1)})), "UNIQUE"},
  };
  for (const auto& c : cases) {
    const std::string err = errorOf([&] { mirror_.SyncLinkers(c.json); });
    // Only a part of the text is matched, since the parser and the database word the rest.
    EXPECT_NE(err.find(c.error_part), std::string::npos) << c.json << " gave " << err;
    EXPECT_EQ(idsOf(mirror_.GetLocalLinkers()), std::vector<std::string>{"keep"}) << c.json;
  }
}

// The row is written with SQL because a sync binds only bools and could not store 2 or -1. Both
// are nonzero, yet must read as false, while the two columns holding 1 read as true.
TEST_F(LinkerMirrorTest, OnlyAStoredOneReadsTrue) {
  store_->with([](core::Connection& c) {
    c.exec(
        "INSERT INTO local_linkers (id, title, url, student_url, category, is_shared, share_teachers, share_class, "
        "target_ids, is_own, sort_order) VALUES ('x', 't', 'u', '', 'general', 2, 1, -1, '[]', 1, 0)");
  });
  const auto links = mirror_.GetLocalLinkers();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_FALSE(links[0].is_shared);
  EXPECT_TRUE(links[0].share_teachers);
  EXPECT_FALSE(links[0].share_class);
  EXPECT_TRUE(links[0].is_own);
}

// "[]" is a valid list, so the error can come only from the absent store. Reading in the same
// state gives an empty list and does not throw.
TEST(LinkerMirrorWithoutStore, SyncFailsAndReadIsEmpty) {
  core::SecureStore secure;
  LinkerMirror mirror{secure};
  EXPECT_EQ(errorOf([&] { mirror.SyncLinkers("[]"); }), "local db not init");
  EXPECT_TRUE(mirror.GetLocalLinkers().empty());
}

}  // namespace
}  // namespace kestrowan::knowledge
