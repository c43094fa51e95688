/*
 * Drives LocalGeneration through a real HttpClient against a fake model server whose answers each
 * test sets beforehand. The first tests cover a single request: the exact body sent, and how reply
 * forms and failures map to a LocalReply. The later ones cover the two proofreading passes,
 * comparing both the final text and the prompts the fake recorded. The last test stops the server
 * to see both layers without a connection.
 */
#include "ai/local_generation.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_model_server.h"

namespace kestrowan::ai {
namespace {

using fakes::ModelAnswer;

class LocalGenerationTest : public ::testing::Test {
 protected:
  fakes::FakeModelServer models_;
  base::HttpClient http_;
  LocalModelServer server_{models_.baseUrl()};
  // Two seconds instead of the default 180, so a request that hangs fails the test soon. The
  // members are built in declaration order, and this one needs the three above it.
  LocalGeneration local_{http_, server_, std::chrono::milliseconds(2000)};
};

TEST_F(LocalGenerationTest, SendsOnlyTheUserMessageWithItsOptions) {
  models_.answerChat(ModelAnswer::ok("교정됨"));
  const auto reply = local_.generateAISyncLocalOnly("qwen2.5:1.5b", "문장");
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.text, "교정됨");
  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Compared as dumped text, so a changed key order or number format fails here as well as a
  // changed value.
  EXPECT_EQ(base::dumpJson(calls[0].body),
            R"({"model":"qwen2.5:1.5b","messages":[{"role":"user","content":"문장"}],"stream":false,)"
            R"("options":{"num_ctx":4096,"num_predict":2048,"temperature":0.5,"top_k":20,"top_p":0.5}})");
}

TEST_F(LocalGenerationTest, ReplyFormsAndFailures) {
  struct Case {
    const char* what;
    ModelAnswer answer;
    bool ok;
    std::string text_or_error;
  };
  // The third column decides what the fourth means: reply text when true, error when false. The
  // empty content case shows that ok cannot be judged from the text, since "" comes back with ok
  // set.
  const std::vector<Case> cases = {
      {"response wins when not empty", ModelAnswer::raw(200, R"({"response":"R","message":{"content":"M"}})"), true, "R"},
      {"an empty response falls to message", ModelAnswer::raw(200, R"({"response":"","message":{"content":"M"}})"), true,
       "M"},
      {"an empty content is a reply too", ModelAnswer::raw(200, R"({"message":{"content":""}})"), true, ""},
      {"only the first of several objects", ModelAnswer::raw(200, R"({"response":"A"} {"response":"B"})"), true, "A"},
      {"no text at all", ModelAnswer::raw(200, R"({"done":true})"), false, "unknown response format"},
      {"a model the server lacks", ModelAnswer::failure(404, "model not found"), false, "local server status 404"},
      {"a server error", ModelAnswer::failure(500, "boom"), false, "local server status 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    models_.answerChat(c.answer);
    const auto reply = local_.generateAISyncLocalOnly("m", "p");
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.ok ? reply.text : reply.error, c.text_or_error);
  }
  // Kept out of the table because only the failure is fixed here, not the wording of the parse
  // error.
  models_.answerChat(ModelAnswer::raw(200, "not json"));
  EXPECT_FALSE(local_.generateAISyncLocalOnly("m", "p").ok);
}

TEST_F(LocalGenerationTest, ProofreadingPasses) {
  struct Case {
    const char* what;
    std::vector<ModelAnswer> passes;
    std::string input;
    std::string result;
  };
  // In the second case pass one gets a 500 and leaves "원문", then pass two answers " 고침 " and its
  // trimmed form is the result. The last case shows that trimming touches answers only: the
  // input's own blanks come back untouched when no answer is used.
  const std::vector<Case> cases = {
      {"two good passes, each trimmed", {ModelAnswer::ok("  하나 \n"), ModelAnswer::ok(" 둘 ")}, "원문", "둘"},
      {"a failed first pass, then a good one",
       {ModelAnswer::failure(500, "x"), ModelAnswer::ok(" 고침 ")},
       "원문",
       "고침"},
      {"blank passes keep the text", {ModelAnswer::ok(" \n "), ModelAnswer::ok("")}, "원문", "원문"},
      {"a good pass, then a failure", {ModelAnswer::ok("하나"), ModelAnswer::failure(404, "")}, "원문", "하나"},
      {"no pass succeeds: the caller's blanks stay", {ModelAnswer::failure(404, "")}, "  원문 \n", "  원문 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    models_.answerChatInTurn(c.passes);
    // The fake's call list keeps growing from case to case, so this case's calls are the ones from
    // this index on. Two are expected even when the first pass fails.
    const size_t before = models_.chatCalls().size();
    EXPECT_EQ(local_.refineLocalSentence("m", c.input), c.result);
    const auto calls = models_.chatCalls();
    ASSERT_EQ(calls.size() - before, 2u);
    // The second pass works on what the first left.
    EXPECT_EQ(calls[before].userText(), refinePrompt(c.input));
  }
}

TEST_F(LocalGenerationTest, SecondPassProofreadsTheFirstPassesText) {
  models_.answerChatInTurn({ModelAnswer::ok("하나"), ModelAnswer::ok("둘")});
  EXPECT_EQ(local_.refineLocalSentence("m", "원문"), "둘");
  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 2u);
  // Built from the head by hand rather than with refinePrompt, which also pins the blank line
  // between instruction and text.
  EXPECT_EQ(calls[1].userText(), std::string(kRefinePromptHead) + "\n\n하나");
}

TEST_F(LocalGenerationTest, ServerDownLeavesTheTextAsItWas) {
  models_.stop();
  const auto reply = local_.generateAISyncLocalOnly("m", "p");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error.find("connection refused"), std::string::npos) << reply.error;
  // Both passes fail here, so the surrounding blanks survive.
  EXPECT_EQ(local_.refineLocalSentence("m", " 원문 "), " 원문 ");
}

}  // namespace
}  // namespace kestrowan::ai
