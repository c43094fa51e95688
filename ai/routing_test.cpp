/*
 * Checks the routing rules one by one, then the whole route of a generation. The rule tests call
 * the free functions with literal inputs. RouteTable runs GenerateAISyncTiered against three fake
 * peers and a fake model server, and reads from their logs where the request went, what text it
 * carried and how many model calls were made.
 */
#include "ai/routing.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "core/test_profile.h"

namespace kestrowan::ai {
namespace {

using core::test_support::ScopedEnv;

TEST(RoutingRules, CloudNamesAreExactAndTaskTypesAreTheThreePersonalOnes) {
  EXPECT_TRUE(isCloudModel("gpt-4o-mini"));
  EXPECT_TRUE(isCloudModel("gpt-4o"));
  // Other case, a trailing space or a longer name each make the model a local one.
  for (const char* local : {"GPT-4o", "gpt-4o ", "gpt-4o-2024", "qwen2.5:1.5b", ""}) {
    EXPECT_FALSE(isCloudModel(local)) << local;
  }
  for (const char* pii : {"student_record", "student_evaluation", "counsel_opinion"}) EXPECT_TRUE(isPIITaskType(pii));
  for (const char* other : {"official_doc", "general", "", "Student_record"}) EXPECT_FALSE(isPIITaskType(other));
}

TEST(RoutingRules, HintsWriteTierAlwaysAndTaskTypeOnlyWhenGiven) {
  // Starts with a tier already present, to show that it is overwritten and not kept.
  base::Json body{{"tier", "old"}};
  applyAIHints(body, "", "");
  EXPECT_EQ(base::dumpJson(body), R"({"tier":"standard"})");
  applyAIHints(body, "premium", "official_doc");
  // The body keeps insertion order: `tier` was there from the first call, so `task_type` lands
  // behind it. A fresh body has them the other way round.
  EXPECT_EQ(base::dumpJson(body), R"({"tier":"premium","task_type":"official_doc"})");
}

TEST(RoutingRules, FallbackAskedOnlyByTrueOrLocalSecure) {
  // The second row shows that a false flag does not veto "local_secure"; the text "true" and the
  // number 1 show that only a real boolean counts.
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"({"should_fallback_local": true})", true},
      {R"({"should_fallback_local": false, "ai_mode": "local_secure"})", true},
      {R"({"should_fallback_local": "true"})", false},
      {R"({"should_fallback_local": 1})", false},
      {R"({"ai_mode": "Local_Secure"})", false},
      {R"({"message": {"content": "x"}})", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(shouldFallbackLocal(base::Json::parse(text)), expected) << text;
  }
}

TEST(RoutingRules, ContainsAnyIgnoresEmptyEntries) {
  // An empty string is found in every text, so without the guard an empty entry would match here.
  EXPECT_FALSE(containsAny("", {""}));
  EXPECT_FALSE(containsAny("abc", {"", "x"}));
  EXPECT_TRUE(containsAny("abc", {"", "x", "b"}));
}

TEST(RoutingRules, FallbackModelChoice) {
  // In the first row "Qwen2.5:7b" misses the preferred list because of its capital, so the second
  // pass takes "llama3", the first name that is neither empty nor an exaone one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"llama3", "Qwen2.5:7b"}, "llama3"},
      {{"llama3", "mistral:7b", "qwen2.5:1.5b"}, "mistral:7b"},
      {{"EXAONE-3.5", "nomic-embed-text"}, "nomic-embed-text"},
      {{"exaone3.5:7.8b"}, "qwen2.5:1.5b"},
      {{}, "qwen2.5:1.5b"},
      {{"", "llama3"}, "llama3"},
      {{""}, "qwen2.5:1.5b"},
  };
  for (const auto& [installed, expected] : cases) EXPECT_EQ(chooseFallbackModel(installed), expected);
}

// The route a generation takes, by task type, model name and mode: where the request goes,
// whether the names are masked, and whether the answer is proofread on the local model.
class RouteTable : public test_support::AiFixture {};

// kSchoolServerDown is no application mode of its own: it is school mode with peers_.online set to
// false.
enum class Mode { kSchool, kSchoolServerDown, kPersonal };
enum class Target { kSchoolProxy, kAdminProxy, kPersonalProxy, kLocal };

struct RouteCase {
  const char* task_type;
  const char* model;
  Mode mode;
  Target target;
  bool masked;
  // Set in the rows that stay local; it decides how many model calls are expected.
  bool proofread;
};

TEST_F(RouteTable, EachCombinationTakesItsRoute) {
  fakes::FakePeer admin;
  fakes::FakePeer sync;
  // Every peer answers both paths, so a request sent to the wrong one is still answered and shows
  // up in the counts. The reply carries a placeholder, to see whether the name is put back.
  for (auto* peer : {&school_, &admin, &sync}) {
    peer->route("POST", "/api/ai/proxy/chat", proxyText("[학생1] 학생은 성실함."));
    peer->route("POST", "/api/personal/ai/proxy/chat", proxyText("[학생1] 학생은 성실함."));
  }
  models_.onChat([](const fakes::ModelCall& call) { return fakes::ModelAnswer::ok(call.userText().empty() ? "" : "답"); });
  addStudent("김민수");
  // Both variables stay set for all rows; with either one missing, a school that is down would
  // still be addressed itself.
  ScopedEnv admin_env(kAdminWebBaseVariable, admin.baseUrl());
  ScopedEnv key_env(kSchoolSyncApiKeyVariable, "sync-key");

  const std::vector<RouteCase> cases = {
      {"student_record", "gpt-4o-mini", Mode::kSchool, Target::kSchoolProxy, true, false},
      {"student_evaluation", "gpt-4o", Mode::kSchoolServerDown, Target::kAdminProxy, true, false},
      {"counsel_opinion", "gpt-4o", Mode::kPersonal, Target::kPersonalProxy, true, false},
      {"official_doc", "gpt-4o", Mode::kSchool, Target::kSchoolProxy, false, false},
      {"", "gpt-4o-mini", Mode::kPersonal, Target::kPersonalProxy, false, false},
      {"general", "gpt-4o-mini", Mode::kSchoolServerDown, Target::kAdminProxy, false, false},
      {"student_record", "qwen2.5:1.5b", Mode::kSchool, Target::kLocal, false, true},
      {"counsel_opinion", "GPT-4o", Mode::kPersonal, Target::kLocal, false, true},
      {"official_doc", "mistral", Mode::kSchoolServerDown, Target::kLocal, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.task_type) + " / " + c.model + " / mode " + std::to_string(static_cast<int>(c.mode)));
    // Cleared for each row, so that the counts and requests().front() below speak of this row
    // only.
    for (auto* peer : {&school_, &admin, &sync}) peer->clearLog();
    // The model server's log is not cleared; this index marks where the row's calls begin.
    const size_t chats_before = models_.chatCalls().size();
    peers_.online = c.mode != Mode::kSchoolServerDown;
    {
      std::lock_guard lock(peers_.mu);
      peers_.sync_base = sync.baseUrl();
      peers_.token = "personal-token";
    }
    state_.setModeAndBase(c.mode == Mode::kPersonal ? core::kModePersonal : core::kModeSchool, school_.baseUrl());

    const std::string prompt = "김민수의 행동특성을 써 주세요.";
    const std::string answer = ai_->blocking.GenerateAISyncTiered(c.model, prompt, "standard", c.task_type);

    fakes::FakePeer* expected_peer = c.target == Target::kSchoolProxy  ? &school_
                                     : c.target == Target::kAdminProxy ? &admin
                                     : c.target == Target::kPersonalProxy ? &sync
                                                                          : nullptr;
    // For a local target expected_peer is null and equals none of the three, so each must have
    // seen nothing.
    for (auto* peer : {&school_, &admin, &sync}) {
      const size_t proxied = peer->count("POST", "/api/ai/proxy/chat") + peer->count("POST", "/api/personal/ai/proxy/chat");
      EXPECT_EQ(proxied, peer == expected_peer ? 1u : 0u);
    }
    const size_t chats = models_.chatCalls().size() - chats_before;
    if (c.target == Target::kLocal) {
      // One call for the answer and two more for proofreading.
      EXPECT_EQ(chats, c.proofread ? 3u : 1u);
      // The first call carries the prompt with the real name, even for a personal-data task:
      // nothing is masked on the local route.
      EXPECT_EQ(models_.chatCalls()[chats_before].userText(), prompt);
      // Must leave here, since expected_peer is null and is dereferenced below.
      continue;
    }
    EXPECT_EQ(chats, 0u);
    const auto sent = base::Json::parse(expected_peer->requests().front().body);
    // Index 0 holds the system text, index 1 the user's.
    const std::string user = sent["messages"][1]["content"];
    // Only the name is replaced: "김민수의" goes out as "[학생1]의", with the particle left in place.
    EXPECT_EQ(user, c.masked ? "[학생1]의 행동특성을 써 주세요." : prompt);
    // Names come back only where they were taken out.
    EXPECT_EQ(answer, c.masked ? "김민수 학생은 성실함." : "[학생1] 학생은 성실함.");
  }
}

}  // namespace
}  // namespace kestrowan::ai
