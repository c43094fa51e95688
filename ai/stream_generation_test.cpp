/*
 * Runs the streaming AI call against a scripted local model server and a scripted cloud proxy, and
 * compares the exact list of events that comes out. A test scripts the replies, starts a stream,
 * waits until the workers are idle, then checks the events and the requests the fakes recorded.
 * Tests about cancelling and superseding hold a reply at a chosen piece with gates, so signals and
 * not sleeps fix the order of steps. StreamGeneration copies its options when constructed, so a
 * test that changes them calls rebuild() before it starts a stream.
 */
#include "ai/stream_generation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/blocking_generation.h"
#include "ai/local_generation.h"
#include "ai/profanity_filter.h"

namespace kestrowan::ai {
namespace {

using fakes::FakeReply;
using fakes::ModelAnswer;
using fakes::ModelCall;
using test_support::Gate;
using Events = std::vector<std::pair<std::string, std::string>>;
using namespace std::chrono_literals;

// The model name picks the route in these tests: the first is answered by the local server, the
// second goes to the cloud proxy.
constexpr const char* kLocal = "qwen2.5:1.5b";
constexpr const char* kCloud = "gpt-4o-mini";

std::string objectLine(const base::Json& j) { return base::dumpJson(j) + "\n"; }
// A streamed chat object as one line of the reply body, for tests that write raw chunks themselves
// instead of listing pieces.
std::string pieceLine(const std::string& text) {
  return objectLine(base::Json{{"message", {{"role", "assistant"}, {"content", text}}}, {"done", false}});
}
std::pair<std::string, std::string> chunk(std::string text) { return {kChunkEvent, std::move(text)}; }
// The proofread text has no event name of its own. It arrives as one more chunk: heading line,
// text, line feed.
std::pair<std::string, std::string> finalPiece(const std::string& text) {
  return chunk(kFinalPieceHead + text + "\n");
}
const std::pair<std::string, std::string> kNotice = chunk(kProofreadingNotice);
const std::pair<std::string, std::string> kDone = {kDoneEvent, ""};
const std::pair<std::string, std::string> kFallback = {kFallbackEvent, kFallbackPayload};

ModelAnswer streamed(std::vector<std::string> pieces) {
  ModelAnswer a;
  a.pieces = std::move(pieces);
  return a;
}

class StreamGenerationTest : public test_support::AiFixture {
 protected:
  // A string payload is taken as it is, without JSON quotes, so it compares directly with the
  // constants; a payload of another kind is compared by its JSON text.
  Events events() const {
    Events out;
    for (const auto& [name, payload] : events_.events()) {
      out.emplace_back(name, payload.is_string() ? payload.get<std::string>() : base::dumpJson(payload));
    }
    return out;
  }
  StreamGeneration& streams() { return ai_->streams; }
  void stream(const std::string& model, const std::string& system, const std::string& user,
              const std::string& task = "") {
    streams().GenerateAIStreamTiered(model, system, user, "standard", task);
  }
  // Clearing first lets a loop compare each case on its own. The wait also covers a pending
  // re-run, so its events are in the result. The calls recorded by the model server are not
  // cleared, which is why tests take a count before the run or index past the earlier calls.
  Events runToEnd(const std::string& model, const std::string& system, const std::string& user,
                  const std::string& task = "") {
    events_.clear();
    stream(model, system, user, task);
    streams().waitIdle();
    return events();
  }
  // Streamed chats get `answer`; the proofreading passes (unstreamed) get `proofread`.
  void localAnswers(ModelAnswer answer, std::string proofread = "교정된 문장") {
    // The handler runs after this function has returned, so it holds its own copies of both
    // answers. The stream flag of the call is what tells a draft from a proofreading pass.
    models_.onChat([answer = std::move(answer), proofread](const ModelCall& call) {
      return call.stream ? answer : ModelAnswer::ok(proofread);
    });
  }
  // Leaves out the proofreading passes, so the size is the number of streams the local server was
  // asked for.
  std::vector<ModelCall> streamedCalls() const {
    std::vector<ModelCall> out;
    for (auto& c : models_.chatCalls()) {
      if (c.stream) out.push_back(c);
    }
    return out;
  }
  // The strings are raw body text, so the test decides where an object ends and whether a line
  // feed follows it.
  static FakeReply proxyChunks(std::vector<std::string> chunks) {
    FakeReply r;
    r.content_type = "application/x-ndjson";
    r.chunks = std::move(chunks);
    return r;
  }
  static FakeReply proxyFailure(int status, std::string body) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
};

TEST_F(StreamGenerationTest, LocalStreamShowsPiecesThenProofreadsTheWholeDraft) {
  // The scripted proofreading reply has blanks around it; the final piece is expected without
  // them.
  localAnswers(streamed({"성실하게 ", "병신 같은 ", "말 없이 ", "지", "랄 없이 잘함"}), "  교정된 문장 ");
  const Events got = runToEnd(kLocal, "선생님 말투로", "행동특성을 써 주세요");
  // Each piece is filtered on its own, so a word split between two pieces gets through there.
  EXPECT_EQ(got, (Events{chunk("성실하게 "), chunk("*** 같은 "), chunk("말 없이 "), chunk("지"), chunk("랄 없이 잘함"),
                         kNotice, finalPiece("교정된 문장"), kDone}));

  const auto calls = models_.chatCalls();
  // One streamed draft, then two unstreamed proofreading passes.
  ASSERT_EQ(calls.size(), 3u);
  // Comparing the dumped text pins the field order as well as the values. The guardrail is spliced
  // in unescaped, so this holds only while its text contains nothing that JSON has to escape.
  EXPECT_EQ(base::dumpJson(calls[0].body),
            std::string(R"({"model":"qwen2.5:1.5b","messages":[{"role":"system","content":"선생님 말투로\n\n)") +
                kGuardrailSystemPrompt +
                R"("},{"role":"user","content":"행동특성을 써 주세요"}],"stream":true,"keep_alive":"60m",)"
                R"("options":{"num_ctx":4096,"num_predict":2048,"temperature":0.6,"top_k":20,"top_p":0.5}})");
  // The whole draft is filtered before proofreading, which catches the split word.
  EXPECT_EQ(calls[1].userText(), refinePrompt("성실하게 *** 같은 말 없이 *** 없이 잘함"));
  // Proofreading stays on the model that wrote the draft.
  EXPECT_EQ(calls[1].model, kLocal);

  // Without a caller's system prompt the guardrail goes alone.
  runToEnd(kLocal, "", "질문");
  // Index 3 is the draft of the second run, since the first run made calls 0 to 2.
  EXPECT_EQ(models_.chatCalls()[3].systemText(), kGuardrailSystemPrompt);
}

// An answer that is blank or carries data has nothing a proofreader should rewrite, so after its
// chunks comes the done event directly.
TEST_F(StreamGenerationTest, BlankAndDataAnswersEndWithoutProofreading) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"white space only", {"  ", "\n", " "}},
      {"a JSON list", {R"([{"title":"보고서)", R"( 제출"}])"}},
      {"fenced JSON", {"```json\n", R"({"field":"값"})", "\n```"}},
      {"JSON inside prose", {"결과입니다: ", R"({"이름":"값"})", " 끝"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    models_.onChat([](const ModelCall&) { return ModelAnswer::ok("x"); });
    localAnswers(streamed(c.pieces));
    const size_t calls_before = models_.chatCalls().size();
    const Events got = runToEnd(kLocal, "", "JSON으로 답해 주세요");
    // Stops here on an empty list, because back() on it would be undefined.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), kDone);
    std::string shown;
    std::string sent;
    for (size_t i = 0; i + 1 < got.size(); ++i) {
      EXPECT_EQ(got[i].first, kChunkEvent);
      shown += got[i].second;
    }
    // The joined text is compared, not the single chunks, because held brackets regroup the
    // pieces. The list case starts with 20 bytes from its "[", under the 30-byte hold, so that
    // piece waits for the next one and both come out together.
    for (const auto& p : c.pieces) sent += p;
    EXPECT_EQ(shown, sent) << "the answer as sent, with no notice or final piece";
    EXPECT_EQ(models_.chatCalls().size(), calls_before + 1) << "no proofreading pass";
  }
}

TEST_F(StreamGenerationTest, CancelMidStreamSilencesTheStream) {
  auto reached = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  ModelAnswer answer = streamed({"하나 ", "둘 ", "셋 "});
  // Called with the index of the piece about to be sent, so 2 stops the reply with two pieces out
  // and the third still to come.
  answer.before_piece = [reached, release](size_t i) {
    if (i != 2) return;
    reached->open();
    release->wait();
  };
  localAnswers(answer);
  stream(kLocal, "", "세어 주세요");
  ASSERT_TRUE(reached->wait());
  // The server having sent two pieces does not mean the worker has emitted them. Cancelling before
  // both events are seen could drop one and make the expected list vary.
  ASSERT_TRUE(events_.waitFor(kChunkEvent, 2));
  streams().CancelAIGenerate();
  // Released after the cancel, so the third piece is sent to a stream that is already silenced.
  release->open();
  streams().waitIdle();
  EXPECT_EQ(events(), (Events{chunk("하나 "), chunk("둘 ")}));
  EXPECT_EQ(models_.chatCalls().size(), 1u) << "a cancelled stream is not proofread";
  EXPECT_NO_THROW(streams().CancelAIGenerate()) << "nothing current: nothing happens";
}

TEST_F(StreamGenerationTest, CancelDuringProofreadingDropsTheFinalPieceAndTheEnd) {
  auto proofreading = std::make_shared<Gate>();
  auto release = std::make_shared<Gate>();
  const ModelAnswer draft = streamed({"초안 ", "문장"});
  // Captures by value, so the handler shares ownership of the gates and has its own draft to
  // return.
  models_.onChat([=](const ModelCall& call) {
    if (call.stream) return draft;
    proofreading->open();
    release->wait();
    return ModelAnswer::ok("교정본");
  });
  stream(kLocal, "", "써 주세요");
  // The notice goes out before the first proofreading call, so once that call is seen the three
  // expected events have been emitted and the cancel can affect only what follows.
  ASSERT_TRUE(proofreading->wait());
  streams().CancelAIGenerate();
  release->open();
  streams().waitIdle();
  EXPECT_EQ(events(), (Events{chunk("초안 "), chunk("문장"), kNotice}));
  // The draft and both passes: the cancel drops their result but does not stop the second pass
  // from being made.
  EXPECT_EQ(models_.chatCalls().size(), 3u) << "proofreading once begun runs to its end";
}

// Two local models whose streams each stop at their second piece until released.
struct HeldStreams {
  std::shared_ptr<Gate> first_reached = std::make_shared<Gate>(), first_release = std::make_shared<Gate>();
  std::shared_ptr<Gate> second_reached = std::make_shared<Gate>(), second_release = std::make_shared<Gate>();
  // Opens both gates even when a test stops at a failed assertion, so that no reply stays held
  // while the fixture waits for its workers.
  ~HeldStreams() {
    first_release->open();
    second_release->open();
  }
  fakes::ModelScript script() const {
    // Copies the gate pointers instead of capturing this, so the script does not depend on the
    // lifetime of this object.
    return [first_reached = first_reached, first_release = first_release, second_reached = second_reached,
            second_release = second_release](const ModelCall& call) {
      if (!call.stream) return ModelAnswer::ok("교정본");
      // Both streams share one script, and the model name in the call tells which pair of gates
      // applies.
      const bool first = call.model == "first-model";
      ModelAnswer a = streamed(first ? std::vector<std::string>{"첫째 ", "답"} : std::vector<std::string>{"둘째 ", "답"});
      auto reached = first ? first_reached : second_reached;
      auto release = first ? first_release : second_release;
      a.before_piece = [reached, release](size_t i) {
        // Index 1 is the second piece, so each stream has sent its first one before it is held.
        if (i != 1) return;
        reached->open();
        release->wait();
      };
      return a;
    };
  }
};

class SupersedeTest : public StreamGenerationTest {
 protected:
  // Member initialisers have run before this body, so first_ended exists when the callback copies
  // it. The rebuild is needed because the running StreamGeneration has its own copy of the
  // options.
  SupersedeTest() {
    stream_options_.on_stream_end = [ended = first_ended] { ended->open(); };
    rebuild();
  }
  // The first stream shows its first piece, then the second starts and shows its own; both
  // replies are held at their second piece.
  void startBoth() {
    models_.onChat(held.script());
    stream("first-model", "", "첫 질문");
    ASSERT_TRUE(held.first_reached->wait());
    // The first piece has to be emitted before the newer stream starts, as from then on the older
    // one is silent and the piece would be missing.
    ASSERT_TRUE(events_.waitFor(kChunkEvent, 1));
    stream("second-model", "", "둘째 질문");
    ASSERT_TRUE(held.second_reached->wait());
    ASSERT_TRUE(events_.waitFor(kChunkEvent, 2));
  }
  HeldStreams held;
  // Opened as the first stream's worker leaves: the second is held until the test lets it go.
  std::shared_ptr<Gate> first_ended = std::make_shared<Gate>();
};

// Both scripted answers end in the same piece, so the single one expected after the two openings
// shows that one stream was silenced. One notice, one final piece and one done event show that the
// older stream ended without its own.
TEST_F(SupersedeTest, ANewerStreamSilencesTheOlderOneAndDeliversItsOwnAnswer) {
  ASSERT_NO_FATAL_FAILURE(startBoth());
  held.first_release->open();
  held.second_release->open();
  streams().waitIdle();
  EXPECT_EQ(events(), (Events{chunk("첫째 "), chunk("둘째 "), chunk("답"), kNotice, finalPiece("교정본"), kDone}));
}

TEST_F(SupersedeTest, TheNewerStreamStaysCancellableAfterTheOlderWorkerHasEnded) {
  ASSERT_NO_FATAL_FAILURE(startBoth());
  held.first_release->open();
  // The superseded worker has left; were it to have emptied the slot on its way out, the cancel
  // below would find nothing and the second answer would run to its end.
  ASSERT_TRUE(first_ended->wait());
  streams().CancelAIGenerate();
  // The second reply moves on only after the cancel, so its last piece, the notice and the done
  // event would show up here if the cancel had missed it.
  held.second_release->open();
  streams().waitIdle();
  EXPECT_EQ(events(), (Events{chunk("첫째 "), chunk("둘째 ")}));
}

// The first piece gives up its plain text at once and holds "[학"; the next completes "[학생1]",
// which comes out as the name together with the text behind it.
TEST_F(StreamGenerationTest, CloudStreamRestoresANamePlaceholderSplitBetweenPieces) {
  addStudent("김민수");
  proxyAnswers(proxyChunks({objectLine({{"message", {{"content", "오늘 [학"}}}}),
                            objectLine({{"message", {{"content", "생1]은 발표"}}}}),
                            // Objects may follow one another without a separator.
                            base::dumpJson(base::Json{{"message", {{"content", "를 했다"}}}}),
                            base::dumpJson(base::Json{{"done", true}})}));
  EXPECT_EQ(runToEnd(kCloud, "", "김민수 발표 기록", "counsel_opinion"),
            (Events{chunk("오늘 "), chunk("김민수은 발표"), chunk("를 했다"), kDone}));
  ASSERT_EQ(proxyRequests().size(), 1u);
  const auto body = base::Json::parse(proxyRequests()[0].body);
  // The student's name is replaced before the request leaves. Message 0 is the system text, so the
  // user's text is message 1.
  EXPECT_EQ(body["messages"][1]["content"], "[학생1] 발표 기록");
  EXPECT_EQ(body["task_type"], "counsel_opinion");
  EXPECT_TRUE(models_.chatCalls().empty()) << "cloud answers are not proofread";
}

// The proxy can ask for the local model after part of the answer was shown. That part stays, the
// object behind the request is ignored, and the re-run starts over with the caller's own texts.
TEST_F(StreamGenerationTest, CloudAskingForTheLocalModelReRunsTheUnmaskedWorkLocally) {
  addStudent("김민수");
  addStudent("이서연");
  // The re-run cannot use the cloud model's name on the local server, so it takes an installed
  // model: here "qwen2.5:3b", not "llama3".
  models_.setModels({{"llama3", 1}, {"qwen2.5:3b", 2}});
  proxyAnswers(proxyChunks({objectLine({{"message", {{"content", "[학생1]의 "}}}}),
                            objectLine({{"should_fallback_local", true}}),
                            objectLine({{"message", {{"content", "보이면 안 됨"}}}})}));
  localAnswers(streamed({"김민수와 ", "이서연은 친함"}), "교정본");
  stream(kCloud, "김민수 담임으로서", "김민수와 이서연의 관계", "student_record");
  ASSERT_TRUE(events_.waitFor(kDoneEvent));
  streams().waitIdle();
  EXPECT_EQ(events(), (Events{chunk("김민수의 "), kFallback, chunk("김민수와 "), chunk("이서연은 친함"), kNotice,
                              finalPiece("교정본"), kDone}));

  // The cloud saw one numbering across both texts; the program's own guardrail went unmasked.
  const auto body = base::Json::parse(proxyRequests().at(0).body);
  EXPECT_EQ(body["messages"][0]["content"], std::string("[학생1] 담임으로서\n\n") + kGuardrailSystemPrompt);
  // The numbers run on from the system text: the name met there keeps 1, and the one first met
  // here gets 2.
  EXPECT_EQ(body["messages"][1]["content"], "[학생1]와 [학생2]의 관계");
  // The local re-run got the caller's own texts.
  const auto local = streamedCalls();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].model, "qwen2.5:3b");
  EXPECT_EQ(local[0].userText(), "김민수와 이서연의 관계");
  EXPECT_EQ(local[0].systemText(), std::string("김민수 담임으로서\n\n") + kGuardrailSystemPrompt);
}

// Each case carries one sign of a used-up quota: the status alone, the code under another status,
// or the bare word in plain text. All three give the same events, with the quota event and the
// notice ahead of the fallback, and no error event.
TEST_F(StreamGenerationTest, AnExhaustedQuotaAnnouncesItselfAndReRunsLocallyWithoutAnError) {
  models_.setModels({{"qwen2.5:1.5b", 1}});
  localAnswers(streamed({"로컬 ", "답변"}), "교정본");
  struct Case {
    const char* what;
    FakeReply reply;
  };
  const std::vector<Case> cases = {
      {"status 429", proxyFailure(429, R"({"error":"too many"})")},
      {"QUOTA_EXCEEDED in the error", proxyFailure(400, R"({"error":"QUOTA_EXCEEDED"})")},
      {"quota in any letter case", proxyFailure(500, "monthly Quota used up")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    proxyAnswers(c.reply);
    EXPECT_EQ(runToEnd(kCloud, "", "안내문 초안", "official_doc"),
              (Events{{kQuotaEvent, kQuotaEventPayload}, chunk(kQuotaNotice), kFallback, chunk("로컬 "), chunk("답변"),
                      kNotice, finalPiece("교정본"), kDone}));
  }
  // One local stream for each case, so no quota failure caused a second re-run.
  EXPECT_EQ(streamedCalls().size(), cases.size());
  EXPECT_EQ(std::string(kQuotaNotice).substr(0, 3), "\n\n*");
}

TEST_F(StreamGenerationTest, ACancelOrANewerStreamInTheGapDropsThePendingReRun) {
  // A long pause: only the drop can end the gap early.
  stream_options_.quota_rerun_pause = 30s;
  rebuild();
  models_.setModels({{"qwen2.5:1.5b", 1}});
  localAnswers(streamed({"새 ", "답"}), "교정본");
  proxyAnswers(proxyFailure(429, R"({"error":"quota"})"));

  stream(kCloud, "", "첫 질문", "general");
  // The fallback event is emitted ahead of the pause, so seeing it places the test before the
  // start of the re-run.
  ASSERT_TRUE(events_.waitFor(kFallbackEvent));
  streams().CancelAIGenerate();
  // Were the re-run still pending, this wait would last out the 30 seconds and the local answer
  // would add its events to the list.
  streams().waitIdle();
  EXPECT_EQ(events().size(), 3u) << "quota event, notice and fallback only";
  EXPECT_TRUE(streamedCalls().empty()) << "the dropped re-run never started";

  events_.clear();
  stream(kCloud, "", "첫 질문", "general");
  ASSERT_TRUE(events_.waitFor(kFallbackEvent));
  stream(kLocal, "", "다른 질문");
  streams().waitIdle();
  const Events got = events();
  // Three events of the cloud stream, then five of the newer local one; a re-run that survived
  // would add more.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(Events(got.begin() + 3, got.end()), (Events{chunk("새 "), chunk("답"), kNotice, finalPiece("교정본"), kDone}));
  ASSERT_EQ(streamedCalls().size(), 1u);
  EXPECT_EQ(streamedCalls()[0].userText(), "다른 질문");
}

// Each run must give exactly one event, the error, with no done event after it. A status failure
// names the server and the status, then gives either a known explanation, such as the memory
// shortage, or the body as received.
TEST_F(StreamGenerationTest, FailuresEndInOneErrorWithTheirText) {
  struct Case {
    const char* what;
    std::string model;
    ModelAnswer local;
    FakeReply proxy;
    std::string error;
  };
  const std::string memory_error = R"({"error":"model requires more system memory (9.1 GiB) than is available"})";
  const std::vector<Case> cases = {
      {"a local model too large for the memory", kLocal, ModelAnswer::raw(500, memory_error), {},
       std::string("Ollama 연결 오류 (500): ") + kMemoryShortage},
      {"a local status with a plain body", kLocal, ModelAnswer::raw(404, "model not found"), {},
       "Ollama 연결 오류 (404): model not found"},
      {"cloud refused by the school server", kCloud, {}, proxyFailure(403, R"({"error":"forbidden"})"),
       std::string("클라우드 AI 연결 오류 (403): ") + kSchoolServerForbidden},
      {"cloud out of memory", kCloud, {}, proxyFailure(500, R"({"error":"out of memory"})"),
       std::string("클라우드 AI 연결 오류 (500): ") + kMemoryShortage},
      {"cloud gateway page", kCloud, {}, proxyFailure(502, "<html>Bad Gateway</html>"),
       "클라우드 AI 연결 오류 (502): <html>Bad Gateway</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    localAnswers(c.local);
    proxyAnswers(c.proxy);
    EXPECT_EQ(runToEnd(c.model, "", "질문"), (Events{{kErrorEvent, c.error}}));
  }

  // The steps build on each other: first the local server goes down, then the school server. In
  // personal mode the request cannot be built without a sign-in, so the error is a different one
  // although the school server is still stopped.
  models_.stop();
  EXPECT_EQ(runToEnd(kLocal, "", "질문"), (Events{{kErrorEvent, kLocalUnreachable}}));
  school_.stop();
  EXPECT_EQ(runToEnd(kCloud, "", "질문"), (Events{{kErrorEvent, kCloudUnreachable}}));
  state_.setModeAndBase(core::kModePersonal, "");
  EXPECT_EQ(runToEnd(kCloud, "", "질문"), (Events{{kErrorEvent, std::string(kRequestBuildFailed) + kPersonalSignInNeeded}}));
}

TEST_F(StreamGenerationTest, AStreamPastItsDeadlineEndsWithAnError) {
  stream_options_.deadline = 400ms;
  rebuild();
  ModelAnswer slow_pieces = streamed({"앞부분 [학", "생1] 뒷부분"});
  // The delay falls after the first piece, so that piece arrives within the 400 ms and the
  // deadline passes during the wait for the second.
  slow_pieces.piece_delay = 5s;
  localAnswers(slow_pieces);
  // What was held back is shown before the error.
  EXPECT_EQ(runToEnd(kLocal, "", "질문"), (Events{chunk("앞부분 "), chunk("[학"), {kErrorEvent, kStreamDeadlinePassed}}));

  ModelAnswer no_headers = ModelAnswer::ok("늦음");
  // Here the whole reply is late, which shows that the deadline also covers the wait before the
  // first piece.
  no_headers.delay = 5s;
  localAnswers(no_headers);
  EXPECT_EQ(runToEnd(kLocal, "", "질문"), (Events{{kErrorEvent, kStreamDeadlinePassed}}));
  // One chat for each of the two runs.
  EXPECT_EQ(models_.chatCalls().size(), 2u) << "nothing proofread";
}

// Text shown before the break stays, a held bracket is released, and then one error ends the
// stream. An incomplete draft is not proofread.
TEST_F(StreamGenerationTest, ABrokenOrMalformedBodyEndsWithAnErrorNotDone) {
  struct Case {
    const char* what;
    ModelAnswer answer;
    Events shown;
    std::string cause;  // empty: the transport's own text
  };
  ModelAnswer cut = streamed({"좋은 ", "하루 [학"});
  cut.cut_off = true;
  ModelAnswer garbage;
  garbage.raw_chunks = {pieceLine("첫 "), "<html>busy</html>"};
  ModelAnswer unfinished;
  // The ")" belongs to the raw string's delimiter and not to the body, which therefore stops
  // inside the content string with its quote and braces still open.
  unfinished.raw_chunks = {pieceLine("첫 "), R"({"message":{"content":"끝)"};
  ModelAnswer failed;
  failed.raw_chunks = {pieceLine("부분."), objectLine(base::Json{{"error", "model crashed"}})};
  const std::vector<Case> cases = {
      {"the model reports an error mid-answer", failed, {chunk("부분.")}, "model crashed"},
      {"the connection drops mid-body", cut, {chunk("좋은 "), chunk("하루 "), chunk("[학")}, ""},
      {"a line that is no JSON", garbage, {chunk("첫 ")}, "reply is not a JSON object"},
      {"the body ends inside an object", unfinished, {chunk("첫 ")}, "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    localAnswers(c.answer);
    const size_t calls_before = models_.chatCalls().size();
    Events got = runToEnd(kLocal, "", "질문");
    ASSERT_EQ(got.size(), c.shown.size() + 1);
    EXPECT_EQ(Events(got.begin(), got.end() - 1), c.shown);
    EXPECT_EQ(got.back().first, kErrorEvent);
    EXPECT_EQ(got.back().second.rfind(kStreamCutOff, 0), 0u) << got.back().second;
    // The transport's wording for a dropped connection is not fixed here, so for that case only
    // the prefix checked above counts.
    if (!c.cause.empty()) { EXPECT_EQ(got.back().second, kStreamCutOff + c.cause); }
    EXPECT_EQ(models_.chatCalls().size(), calls_before + 1) << "nothing proofread";
  }
}

}  // namespace
}  // namespace kestrowan::ai
