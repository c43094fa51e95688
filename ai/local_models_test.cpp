/*
 * Runs the model list against a fake server and a settings store, moving the month and stopping or
 * starting the server between calls. The tests tell a cached answer from a fetched one by the
 * names returned and by the number of tag requests the server counted. They cover the cache within
 * a month and across months, the fallback to an old list, unusable cache contents, and settings
 * without a store behind them.
 */
#include "ai/local_models.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"

namespace kestrowan::ai {
namespace {

class LocalModelsTest : public test_support::AiFixture {
 protected:
  std::vector<std::string> names() { return ai_->local_models.GetLocalModels(); }
  // Counts requests that reached the server, which shows whether a list was fetched or came from
  // the cache.
  size_t tagReads() const { return models_.peer().count("GET", "/api/tags"); }
  std::string setting(const char* key) const { return settings_.getAppSetting(key); }
};

TEST_F(LocalModelsTest, ListsTheServersModelsAndCachesThemForTheMonth) {
  models_.setModels({{"qwen2.5:1.5b", 986061892, "2024-05-01T10:00:00+09:00"}, {"nomic-embed-text", 274302450, "t"}});
  const auto detail = ai_->local_models.GetLocalModelsDetail();
  ASSERT_EQ(detail.size(), 2u);
  EXPECT_EQ(detail[0].name, "qwen2.5:1.5b");
  EXPECT_EQ(detail[0].size, 986061892);
  EXPECT_EQ(detail[0].modified_at, "2024-05-01T10:00:00+09:00");
  EXPECT_EQ(setting(kTagsCacheMonthKey), test_support::kFixedMonth);
  EXPECT_EQ(setting(kTagsCacheValueKey),
            R"([{"name":"qwen2.5:1.5b","size":986061892,"modified_at":"2024-05-01T10:00:00+09:00"},)"
            R"({"name":"nomic-embed-text","size":274302450,"modified_at":"t"}])");
  // The returned records encode to the same JSON as the stored text, so a list read back from the
  // cache equals the one first fetched.
  EXPECT_EQ(base::Json(detail).dump(), base::Json::parse(setting(kTagsCacheValueKey)).dump());

  // Same month: answered from the cache, even with the server gone.
  models_.stop();
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:1.5b", "nomic-embed-text"}));
  models_.start();
  models_.setModels({{"mistral", 1, ""}});
  // The server now offers only "mistral", so the old names prove that the cache answered.
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:1.5b", "nomic-embed-text"}));
  // One read for three listings: the first fetched, the other two used the cache.
  EXPECT_EQ(tagReads(), 1u);

  // A new month asks the server again and caches its answer under that month.
  setMonth("2025-04");
  EXPECT_EQ(names(), (std::vector<std::string>{"mistral"}));
  EXPECT_EQ(tagReads(), 2u);
  EXPECT_EQ(setting(kTagsCacheMonthKey), "2025-04");
}

TEST_F(LocalModelsTest, StaleOrUnreadableAnswersFallBackToTheCache) {
  models_.setModels({{"qwen2.5:7b", 5, "t"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:7b"}));

  setMonth("2025-05");
  // An empty list is the answer, and changes neither key.
  models_.setModels({});
  EXPECT_TRUE(names().empty());
  // The month key stays behind on purpose of the non-empty rule: an empty answer is not cached, so
  // the next call asks again.
  EXPECT_EQ(setting(kTagsCacheMonthKey), test_support::kFixedMonth);

  // Server down, or a reply that does not read: the cache of an earlier month.
  models_.stop();
  // The cached list is a month behind, but it is still better than an empty one when nothing can
  // be fetched.
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:7b"}));
  models_.start();
  fakes::FakeReply broken;
  broken.status = 500;
  broken.body = "<html>";
  models_.answerTags(broken);
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:7b"}));
  broken.status = 200;
  // Valid JSON this time, but a number as the name spoils the whole list.
  broken.body = R"({"models": [{"name": 5}]})";
  models_.answerTags(broken);
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:7b"}));
  // One object of 200,000 keys beside the list: refused at once as unreadable, not read for
  // minutes member by member.
  std::string wide = R"({"models":[{"name":"wide","size":1,"modified_at":"t"}],"x":{"k0":0)";
  // Starts at 1 because "k0" is already in the text above.
  for (int i = 1; i < 200000; ++i) wide += ",\"k" + std::to_string(i) + "\":0";
  broken.body = wide + "}}";
  models_.answerTags(broken);
  // The models list in that reply is well formed by itself, so getting the older name back shows
  // that the reply was refused as a whole.
  EXPECT_EQ(names(), (std::vector<std::string>{"qwen2.5:7b"}));
}

TEST_F(LocalModelsTest, WithoutUsableCacheTheServerDecides) {
  struct Case {
    const char* what;
    std::string month;
    std::string value;
    bool server_up;
    std::vector<std::string> expected;
  };
  // An empty month matches no real month, which makes a cache stale while its list stays. With
  // "kept" stored that way, a stopped server yields "kept" and a running one yields "served".
  const std::vector<Case> cases = {
      {"no cache, server down", "", "", false, {}},
      {"cache not JSON, server down", test_support::kFixedMonth, "{oops", false, {}},
      {"cache an object, server up", test_support::kFixedMonth, R"({"name":"x"})", true, {"served"}},
      {"this month's cache empty, server up", test_support::kFixedMonth, "[]", true, {"served"}},
      {"stale empty cache, server down", "2020-01", "[]", false, {}},
      {"cache made stale by a delete, server down", "", R"([{"name":"kept"}])", false, {"kept"}},
      {"cache made stale by a delete, server up", "", R"([{"name":"kept"}])", true, {"served"}},
  };
  models_.setModels({{"served", 1, "t"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both keys are set for each case, because a case that reached the server has left its own
    // list in the cache.
    ASSERT_FALSE(settings_.setAppSetting(kTagsCacheMonthKey, c.month));
    ASSERT_FALSE(settings_.setAppSetting(kTagsCacheValueKey, c.value));
    if (c.server_up) {
      models_.start();
    } else {
      // The first two cases both come here, so the fake is stopped twice in a row.
      models_.stop();
    }
    EXPECT_EQ(names(), c.expected);
  }
}

TEST_F(LocalModelsTest, WithoutTheStoreEveryCallAsksTheServer) {
  // Settings on a store that was never opened here: nothing can be kept between calls.
  core::SecureStore none;
  core::AppSettings no_settings(none);
  LocalModelServer server(models_.baseUrl());
  LocalModels list(http_, server, no_settings, [] { return std::string("2025-03"); }, std::chrono::milliseconds(1000));
  models_.setModels({{"a", 1, ""}});
  EXPECT_EQ(list.GetLocalModels(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(list.GetLocalModels(), (std::vector<std::string>{"a"}));
  // The month clock is fixed, so a working cache would have made this one read.
  EXPECT_EQ(tagReads(), 2u);
}

TEST(LocalModelsClock, MonthIsFourDigitYearHyphenTwoDigitMonth) {
  const auto month = currentLocalMonth();
  // Four digits, the hyphen at index 4 and two digits make seven.
  ASSERT_EQ(month.size(), 7u);
  EXPECT_EQ(month[4], '-');
}

}  // namespace
}  // namespace kestrowan::ai
