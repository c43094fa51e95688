/*
 * Checks both routing decisions on the engine built by AiFixture. The model choice is tried with
 * an empty and a filled list of installed models, and reachability runs through a table of server
 * states that also counts the requests made.
 */
#include "ai/ai_router.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"

namespace kestrowan::ai {
namespace {

using core::test_support::ScopedEnv;

class AiRouterTest : public test_support::AiFixture {};

TEST_F(AiRouterTest, FallbackModelComesFromTheInstalledList) {
  EXPECT_EQ(ai_->router.localFallbackModel(), "qwen2.5:1.5b");
  setMonth("2025-04");
  // The second model wins although llama3 is listed first, so the choice does not simply follow
  // list position.
  models_.setModels({{"llama3", 1, ""}, {"eeve-korean:10.8b", 1, ""}});
  EXPECT_EQ(ai_->router.localFallbackModel(), "eeve-korean:10.8b");
}

TEST_F(AiRouterTest, CloudReachability) {
  fakes::FakePeer admin;
  admin.route("HEAD", "/api/ai/proxy/chat", fakes::FakeReply{});
  struct Case {
    const char* what;
    bool online;
    std::optional<std::string> admin_base;
    int admin_status;
    bool admin_up;
    bool reachable;
    // Zero with the admin service up proves that the second check was skipped, not merely that its
    // answer was ignored.
    size_t admin_requests;
  };
  const std::vector<Case> cases = {
      {"school server answers", true, admin.baseUrl(), 200, true, true, 0},
      {"school down, no admin address: nothing more is asked", false, std::nullopt, 200, true, false, 0},
      {"school down, admin proxy answers 405", false, admin.baseUrl(), 405, true, true, 1},
      {"school down, admin proxy answers 503", false, admin.baseUrl(), 503, true, false, 1},
      {"school down, admin service down", false, admin.baseUrl(), 200, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv env(kAdminWebBaseVariable, c.admin_base);
    fakes::FakeReply reply;
    reply.status = c.admin_status;
    admin.route("HEAD", "/api/ai/proxy/chat", reply);
    if (c.admin_up) {
      admin.start();
    } else {
      admin.stop();
    }
    // The log is emptied for each case so that the count below covers one call only.
    admin.clearLog();
    peers_.online = c.online;
    EXPECT_EQ(ai_->router.isCloudAIReachable(), c.reachable);
    EXPECT_EQ(admin.count("HEAD", "/api/ai/proxy/chat"), c.admin_requests);
  }
}

}  // namespace
}  // namespace kestrowan::ai
