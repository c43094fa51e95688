/*
 * Calls the engine by bound name with JSON arguments and follows each call to the fake model
 * server, the school proxy, the event sink or the log table. The operations are bound once, in the
 * constructor, to the engine that exists then. A test that called rebuild() would have to bind
 * again, since the binder would still point into the destroyed engine.
 */
#include "ai/bindings.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "ai/local_generation.h"

namespace kestrowan::ai {
namespace {

class AiBindings : public test_support::AiFixture {
 protected:
  // The base fixture's constructor has already built ai_, so there are services to bind.
  AiBindings() { bindAiOperations(binder_, *ai_); }
  bridge::CallOutcome call(const std::string& name, const base::Json& args) {
    return binder_.invoke(name, base::dumpJson(args));
  }
  core::Binder binder_;
};

TEST_F(AiBindings, LocalModelAnswerComesBackProofreadAndFiltered) {
  models_.onChat([](const fakes::ModelCall& call) {
    // rfind with position 0 is a starts-with test; it tells proofreading requests from the request
    // for the draft.
    const bool proofreading = call.userText().rfind(kRefinePromptHead, 0) == 0;
    return fakes::ModelAnswer::ok(proofreading ? "  바르게 고친 문장, 또라이 없음 " : "초안 문장 ");
  });
  const auto out = call("GenerateAISyncTiered", {"qwen2.5:1.5b", "써 주세요", "standard", "student_record"});
  ASSERT_TRUE(out.ok) << out.error;
  // The outer spaces are gone and the offensive word is masked, so the filter also ran on the
  // proofread text and not just on the draft.
  EXPECT_EQ(out.result, "바르게 고친 문장, *** 없음");
  // One call makes the draft; the other two belong to the proofreading.
  EXPECT_EQ(models_.chatCalls().size(), 3u);
}

TEST_F(AiBindings, CloudRouteSendsPlaceholdersAndRestoresTheName) {
  addStudent("김민수");
  school_.route("POST", "/api/ai/proxy/chat", [](const fakes::RecordedRequest& req) {
    // The message at index 0 is the system text, so the caller's prompt is at index 1. A name that
    // went out unmasked would come back in an "unexpected: " answer and fail the comparison.
    const auto body = base::Json::parse(req.body);
    const std::string user = body["messages"][1]["content"];
    return proxyText(user == "[학생1]의 행동특성" ? "[학생1]은 성실함." : "unexpected: " + user);
  });
  const auto out = call("GenerateAISyncTiered", {"gpt-4o-mini", "김민수의 행동특성", "standard", "student_record"});
  ASSERT_TRUE(out.ok) << out.error;
  // Only the placeholder is replaced; the particle after it stays as the proxy wrote it.
  EXPECT_EQ(out.result, "김민수은 성실함.");
  ASSERT_EQ(proxyRequests().size(), 1u);
  EXPECT_NE(proxyRequests()[0].body.find("[학생1]의 행동특성"), std::string::npos);
}

TEST_F(AiBindings, FailuresRejectWithTheirTextAndModelListsAreLists) {
  // With the model server stopped, generation reports an error while both model lists still
  // succeed and come back empty.
  models_.stop();
  auto out = call("GenerateAISync", {"qwen2.5:1.5b", "p"});
  ASSERT_FALSE(out.ok);
  EXPECT_EQ(out.error.rfind(kConnectFailedPrefix, 0), 0u) << out.error;
  EXPECT_EQ(call("GetLocalModels", base::Json::array()).result, base::Json::array());
  EXPECT_EQ(call("GetLocalModelsDetail", base::Json::array()).result, base::Json::array());

  models_.start();
  models_.setModels({{"qwen2.5:1.5b", 7, "t"}});
  EXPECT_EQ(base::dumpJson(call("GetLocalModelsDetail", base::Json::array()).result),
            R"([{"name":"qwen2.5:1.5b","size":7,"modified_at":"t"}])");
  EXPECT_EQ(base::dumpJson(call("GetLocalModels", base::Json::array()).result), R"(["qwen2.5:1.5b"])");
  // One argument for a method with two parameters is rejected.
  EXPECT_FALSE(call("GenerateAISync", {"only one"}).ok);
}

TEST_F(AiBindings, StreamsAnswerAtOnceAndTheirTextArrivesAsEvents) {
  fakes::FakeReply streamed;
  // Two chunks with one JSON object each, which become the two ai:chunk events counted below.
  streamed.chunks = {R"({"message":{"content":"스트림 "}})", R"({"message":{"content":"답"}})"};
  proxyAnswers(streamed);
  const auto out = call("GenerateAIStream", {"gpt-4o", "", "질문"});
  ASSERT_TRUE(out.ok) << out.error;
  // The call itself returns null; the answer's text comes only through events.
  EXPECT_TRUE(out.result.is_null());
  ASSERT_TRUE(events_.waitFor("ai:done"));
  ai_->streams.waitIdle();
  EXPECT_EQ(events_.count("ai:chunk"), 2u);
  // The untiered call sends the standard tier and no task type.
  const auto body = base::Json::parse(proxyRequests().at(0).body);
  EXPECT_EQ(body["tier"], "standard");
  EXPECT_FALSE(body.contains("task_type"));

  EXPECT_TRUE(call("GenerateAIStreamTiered", {"gpt-4o", "", "질문", "premium", "general"}).ok);
  // How far the stream got before the cancel depends on timing, so only the acceptance of both
  // calls is checked.
  EXPECT_TRUE(call("CancelAIGenerate", base::Json::array()).ok);
  ai_->streams.waitIdle();
  EXPECT_FALSE(call("GenerateAIStream", {"gpt-4o", "질문"}).ok);
}

TEST_F(AiBindings, TheLogIsWrittenListedAndDeletedByName) {
  // AiFixture publishes a store but no key, and saving a log entry needs both.
  secure_.publishCrypto(std::make_shared<const core::Crypto>(std::string(core::kKeySize, 'k')));
  ASSERT_TRUE(call("SaveAILog", {"general", "입력", "출력"}).ok);
  const auto listed = call("GetAILogs", base::Json::array());
  ASSERT_TRUE(listed.ok) << listed.error;
  ASSERT_TRUE(listed.result.is_array());
  ASSERT_EQ(listed.result.size(), 1u);
  const auto& entry = listed.result[0];
  EXPECT_EQ(entry["input_data"], "입력");
  EXPECT_EQ(entry["generated_content"], "출력");
  EXPECT_TRUE(call("DeleteAILog", base::Json::array({entry["id"]})).ok);
  EXPECT_EQ(call("GetAILogs", base::Json::array()).result, base::Json::array());
}

}  // namespace
}  // namespace kestrowan::ai
