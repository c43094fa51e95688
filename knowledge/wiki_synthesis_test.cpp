/*
 * Runs the wiki synthesis code against a fake school server, a fake local model server and a
 * scratch database. The early tests pin the choices made without a run: endpoint, model, topic and
 * source ids. The later ones mostly mirror a document, script what the servers answer, call
 * synthesize and then read the status row, the stored page and the recorded requests. The ontology
 * request may still be going when synthesize returns, so each test whose run stores a page calls
 * waitForOntology before it looks at results.
 */
#include "knowledge/wiki_synthesis.h"

#include <gtest/gtest.h>

#include "knowledge/wiki_test_support.h"

namespace kestrowan::knowledge {
namespace {

using core::test_support::ScopedEnv;
using test_support::WikiFixture;

// Both ids have 36 bytes and four hyphens, the shape parseSourceDocIDs picks out of text. kOther
// sorts before kDoc, so an expected list that begins with kDoc shows the run's own document is put
// first, not sorted there.
constexpr const char* kDoc = "3f2a9c1e-8b7d-4e6f-a1b2-c3d4e5f60718";
constexpr const char* kOther = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Builds an answer with a topic line, a body and a reference line. refs goes in as it stands, so a
// caller with several ids joins them itself.
std::string page(const std::string& topic, const std::string& refs) {
  return "## 주제: " + topic + "\n\n1. 절차\n\n---\n📎 참조 문서: " + refs;
}

class WikiSynthesisTest : public WikiFixture {
 protected:
  // The school server's proxy writes pages; an ontology request is answered with no triples.
  void proxyWrites(const std::string& content) {
    // content is captured by value because the route answers long after this helper has returned.
    // One route serves both kinds of request and tells them apart by a word in the body.
    school_.route("POST", ai::kProxyPath, [content](const fakes::RecordedRequest& r) {
      const bool ontology = r.body.find("온톨로지") != std::string::npos;
      return proxyText(ontology ? "[]" : content);
    });
  }
  // Splits the recorded requests by the same word that proxyWrites looks for. A mirrored document
  // or topic containing that word would be counted as an ontology request, so the test texts must
  // avoid it.
  std::vector<base::Json> proxyBodies(bool ontology) {
    std::vector<base::Json> out;
    for (const auto& r : proxyRequests()) {
      if ((r.body.find("온톨로지") != std::string::npos) == ontology) out.push_back(*base::parseJson(r.body));
    }
    return out;
  }
};

TEST_F(WikiSynthesisTest, EndpointFollowsTheSchoolServerThenTheAdminServiceWithItsKey) {
  // The admin service is chosen only when it has both an address and a non-empty key; lacking
  // either, an offline school server leads to the local chat path. The school server needs no key
  // to be chosen: without one the header is still sent, as "Bearer " with nothing after it.
  struct Case {
    bool online;
    std::optional<std::string> admin;
    std::optional<std::string> key;
    std::string url;
    std::string authorization;  // "-" for no header
    bool proxy;
  } cases[] = {
      {true, "http://127.0.0.9:1", "k1", school_.baseUrl() + ai::kProxyPath, "Bearer k1", true},
      {true, std::nullopt, std::nullopt, school_.baseUrl() + ai::kProxyPath, "Bearer ", true},
      {false, "http://127.0.0.9:1", "k1", std::string("http://127.0.0.9:1") + ai::kProxyPath, "Bearer k1", true},
      {false, "http://127.0.0.9:1", "", models_.baseUrl() + ai::kPathChat, "-", false},
      {false, std::nullopt, "k1", models_.baseUrl() + ai::kPathChat, "-", false},
  };
  for (const auto& c : cases) {
    peers_.online = c.online;
    ScopedEnv admin("ADMIN_WEB_BASE_URL", c.admin);
    ScopedEnv key("SCHOOL_SYNC_API_KEY", c.key);
    const aiEndpoint e = selectAIEndpoint(modelDeps());
    EXPECT_EQ(e.url, c.url);
    EXPECT_EQ(e.isProxy, c.proxy);
    // Starts at the marker for no header, so a missing Authorization is told apart from one with
    // an empty key.
    std::string authorization = "-";
    for (const auto& [name, value] : e.headers) {
      if (name == "Authorization") authorization = value;
    }
    EXPECT_EQ(authorization, c.authorization) << c.url;
    EXPECT_EQ(e.headers.front(), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
  }
}

TEST_F(WikiSynthesisTest, ModelIsTheCloudOneWhenReachableElseAnInstalledFavourite) {
  EXPECT_EQ(selectModel(modelDeps()), "gpt-4o-mini");
  peers_.online = false;
  // The order of preference decides, not the order of installation: qwen2.5:7b wins from last
  // place, and eeve-korean beats mistral:7b. Matching is case-sensitive, so "Qwen2.5:7b" is passed
  // over for mistral:7b. With no favourite installed the answer is qwen2.5:1.5b, although the
  // server does not list it.
  struct Case {
    std::vector<fakes::FakeModel> installed;
    std::string model;
  } cases[] = {
      {{{"llama3"}, {"mistral:7b"}, {"eeve-korean"}, {"qwen2.5:7b"}}, "qwen2.5:7b"},
      {{{"mistral:7b"}, {"eeve-korean"}}, "eeve-korean"},
      {{{"Qwen2.5:7b"}, {"mistral:7b"}}, "mistral:7b"},
      {{{"llama3"}}, "qwen2.5:1.5b"},
  };
  for (const auto& c : cases) {
    models_.setModels(c.installed);
    EXPECT_EQ(selectModel(modelDeps()), c.model);
  }
  // The list holds a bare string where an object is expected. It counts as no installed model, so
  // the default comes back and not the qwen2.5:7b it names.
  models_.answerTags(fakes::replyWith(200, "{\"models\": [\"qwen2.5:7b\"]}"));
  EXPECT_EQ(selectModel(modelDeps()), "qwen2.5:1.5b");
}

TEST_F(WikiSynthesisTest, TopicAndSourceIdsAreReadFromTheAnswer) {
  // The first topic line wins and is trimmed, including the carriage return; an empty, missing or
  // indented one gives way to the title. Ids are found anywhere in the text, even inside
  // parentheses, and the run's own document comes first exactly once, whether or not the answer
  // names it.
  struct Case {
    std::string content;
    std::string topic;
    std::vector<std::string> ids;
  } cases[] = {
      {page("학교폭력 대응", std::string(kOther) + ", " + kDoc), "학교폭력 대응", {kDoc, kOther}},
      {"머리말\n## 주제:   출결 관리  \r\n## 주제: 두 번째", "출결 관리", {kDoc}},
      {"## 주제:\n본문", "제목", {kDoc}},
      {"주제 줄 없음 (" + std::string(kOther) + ")", "제목", {kDoc, kOther}},
      {" ## 주제: 들여쓴 줄", "제목", {kDoc}},
      // 36 bytes but five hyphens, 35 bytes with four, and the id inside brackets and braces.
      {"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b-c4d 1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d {[" + std::string(kOther) + "]},",
       "제목",
       {kDoc, kOther}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseWikiTopic(c.content, "제목"), c.topic) << c.content;
    EXPECT_EQ(parseSourceDocIDs(c.content, kDoc), c.ids) << c.content;
  }
  // The id depends on the exact bytes of the topic: a repeated topic lands on the same row, while
  // one trailing space would make a second page. That is why the trimming checked above matters.
  EXPECT_EQ(wikiIDFromTopic("학교폭력 대응"), wikiIDFromTopic("학교폭력 대응"));
  EXPECT_NE(wikiIDFromTopic("학교폭력 대응"), wikiIDFromTopic("학교폭력 대응 "));
  EXPECT_EQ(wikiIDFromTopic("x").size(), 13u);
}

TEST_F(WikiSynthesisTest, ARunThroughTheSchoolProxyStoresThePageAndStartsTheOntology) {
  mirror(kDoc, "학교폭력 대응 지침", "# 학교폭력\n사안을 알게 되면 즉시 보고합니다.");
  // The answer also refers to kOther, which is not mirrored here. It is stored in source_doc_ids
  // all the same, so ids in an answer are not checked against the local documents.
  proxyWrites(page("학교폭력 대응", std::string(kDoc) + ", " + kOther));
  auto run = synthesis();
  run->synthesize(kDoc);
  run->waitForOntology();

  EXPECT_EQ(status(kDoc), "done");
  const std::string id = wikiIDFromTopic("학교폭력 대응");
  EXPECT_EQ(scalar("SELECT topic FROM wiki_pages WHERE id = '" + id + "'"), "학교폭력 대응");
  EXPECT_EQ(scalar("SELECT synth_model FROM wiki_pages"), "gpt-4o-mini");
  EXPECT_EQ(scalar("SELECT source_doc_ids FROM wiki_pages"), base::dumpJson(base::Json{kDoc, kOther}));

  const auto pages = proxyBodies(false);
  ASSERT_EQ(pages.size(), 1u);
  const auto& body = pages[0];
  EXPECT_EQ(body["num_predict"], 3000);
  EXPECT_EQ(body["tier"], "standard");
  EXPECT_EQ(body["school_code"], "S0001");
  // The proxy is not told a model, yet the page row records the one selectModel gives while the
  // school server is up.
  EXPECT_FALSE(body.contains("model"));
  EXPECT_FALSE(body.contains("stream"));
  EXPECT_FALSE(body.contains("task_type"));
  // No related page is stored yet. The existing-wiki heading stays with nothing under it, which
  // leaves three newlines in a row.
  EXPECT_EQ(body["messages"][1]["content"],
            "[신규 문서 - 학교폭력 대응 지침]\n# 학교폭력\n사안을 알게 되면 즉시 보고합니다.\n\n[기존 위키]\n\n\n"
            "위 내용을 바탕으로 위키 페이지를 작성하거나 갱신해주세요. 새 문서를 참조 문서 ID(" +
                std::string(kDoc) + ")로 반드시 포함하세요.");
  EXPECT_TRUE(body["messages"][0]["content"].get<std::string>().starts_with("당신은 학교 업무 규정을 정리하는 전문 에디터입니다.\n규칙:\n1."));
  for (const auto& r : proxyRequests()) EXPECT_EQ(r.header("Authorization"), "Bearer sync-key-123");

  const auto ontology = proxyBodies(true);
  ASSERT_EQ(ontology.size(), 1u);
  // The ontology request asks for a JSON object and, unlike the page request, carries neither a
  // length limit nor a tier.
  EXPECT_EQ(ontology[0]["response_format"], (base::Json{{"type", "json_object"}}));
  EXPECT_FALSE(ontology[0].contains("num_predict"));
  EXPECT_FALSE(ontology[0].contains("tier"));
  EXPECT_EQ(ontology[0]["messages"][1]["content"],
            "[주제]\n학교폭력 대응\n\n[본문문서]\n" + page("학교폭력 대응", std::string(kDoc) + ", " + kOther));
  EXPECT_TRUE(models_.chatCalls().empty());
}

TEST_F(WikiSynthesisTest, WithTheSchoolServerDownTheAdminServiceWritesThePage) {
  fakes::FakePeer admin;
  admin.route("HEAD", ai::kProxyPath, fakes::replyWith(405, ""));
  // This route gives the page text to both POSTs, so the ontology request gets no list of triples.
  // The status is still "done": a useless ontology answer does not undo a stored page.
  admin.route("POST", ai::kProxyPath, proxyText(page("급식 위생", kDoc)));
  ScopedEnv base("ADMIN_WEB_BASE_URL", admin.baseUrl());
  peers_.online = false;
  mirror(kDoc, "급식 위생 점검", "점검 항목");
  auto run = synthesis();
  run->synthesize(kDoc);
  run->waitForOntology();
  EXPECT_EQ(status(kDoc), "done");
  EXPECT_EQ(scalar("SELECT synth_model FROM wiki_pages"), "gpt-4o-mini");
  EXPECT_EQ(admin.count("POST", ai::kProxyPath), 2u);  // the page, then its triples
  for (const auto& r : admin.requests()) {
    if (r.method == "POST") { EXPECT_EQ(r.header("Authorization"), "Bearer sync-key-123"); }
  }
  EXPECT_TRUE(proxyRequests().empty());
  EXPECT_TRUE(models_.chatCalls().empty());
}

TEST_F(WikiSynthesisTest, TwoDocumentsOnOneTopicShareAPageThatKeepsItsCreationTime) {
  mirror(kDoc, "출결 규정", "지각 처리");
  mirror(kOther, "출결 안내", "조퇴 처리");
  auto run = synthesis();
  proxyWrites(page("출결 관리", kDoc));
  run->synthesize(kDoc);
  run->waitForOntology();
  // Backdates the row so that a changed updated_at shows at once, without waiting for the clock to
  // move on.
  rag_->with([](core::Connection& c) {
    c.exec("UPDATE wiki_pages SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
  });
  proxyWrites("## 주제: 출결 관리\n조퇴 본문");
  // With the school server offline and no admin address set, the second run goes to the local
  // model. The model name stored with the page, qwen2.5:3b, proves which server answered.
  peers_.online = false;
  models_.answerChat(fakes::ModelAnswer::ok("## 주제: 출결 관리\n조퇴 본문"));
  run->synthesize(kOther);
  run->waitForOntology();

  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM wiki_pages"), 1);
  EXPECT_EQ(scalar("SELECT created_at FROM wiki_pages"), "2020-01-01 00:00:00");
  EXPECT_NE(scalar("SELECT updated_at FROM wiki_pages"), "2020-01-01 00:00:00");
  EXPECT_EQ(scalar("SELECT content FROM wiki_pages"), "## 주제: 출결 관리\n조퇴 본문");
  // The source list is replaced, not merged. The second answer names no id, so only the run's own
  // document remains, although kDoc produced the first version of the page.
  EXPECT_EQ(scalar("SELECT source_doc_ids FROM wiki_pages"), base::dumpJson(base::Json{kOther}));
  EXPECT_EQ(scalar("SELECT synth_model FROM wiki_pages"), "qwen2.5:3b");
  // The second title shares "출결" with the page's topic: the page was sent along.
  const auto local = models_.chatCalls();
  ASSERT_FALSE(local.empty());
  EXPECT_NE(local[0].userText().find("[기존 위키]\n" + page("출결 관리", kDoc) + "\n\n위 내용"), std::string::npos);
}

TEST_F(WikiSynthesisTest, OneByteTitleWordsSendNoRelatedPage) {
  rag_->with([](core::Connection& c) {
    // The topic shares the words "a" and "b" with the title mirrored below. Words of one byte are
    // not used to find related pages, so this page must not appear in the prompt.
    c.exec("INSERT INTO wiki_pages (id, topic, content) VALUES ('wiki_x', 'a b 급식', '기존 급식 페이지')");
  });
  peers_.online = false;
  models_.answerChat(fakes::ModelAnswer::ok("본문"));
  mirror(kDoc, "a b", "본문 내용");
  auto run = synthesis();
  run->synthesize(kDoc);
  run->waitForOntology();
  const auto calls = models_.chatCalls();
  ASSERT_EQ(calls.size(), 2u);  // the page, then its triples
  EXPECT_NE(calls[0].userText().find("[기존 위키]\n\n\n"), std::string::npos);
  EXPECT_EQ(calls[0].model, "qwen2.5:3b");
  EXPECT_EQ(calls[0].body["stream"], false);
  // The local server takes the length limit nested under options, where the proxy body has it at
  // the top level.
  EXPECT_EQ(calls[0].body["options"], (base::Json{{"num_predict", 3000}}));
  // No topic line: the title is the topic.
  EXPECT_EQ(scalar("SELECT topic FROM wiki_pages WHERE id = '" + wikiIDFromTopic("a b") + "'"), "a b");
}

TEST_F(WikiSynthesisTest, AFailingProxyHandsTheWorkOnceToTheLocalServer) {
  proxyAnswers(fakes::replyWith(500, "{\"error\":\"down\"}"));
  models_.answerChat(fakes::ModelAnswer::ok("## 주제: 대체\n본문"));
  // The three cloud names are swapped for the installed local favourite. The match is on the whole
  // name: gpt-4-turbo is not among them and goes through unchanged, as does llama3.
  struct Case {
    std::string model;
    std::string local;  // the model the local call names
  } cases[] = {
      {"gpt-4o-mini", "qwen2.5:3b"}, {"gpt-4o", "qwen2.5:3b"},  {"gpt-4", "qwen2.5:3b"},
      {"gpt-4-turbo", "gpt-4-turbo"}, {"llama3", "llama3"},
  };
  for (const auto& c : cases) {
    // Recorded calls pile up over the cases, so each one is measured from its own start. Exactly
    // one more call means the fallback is not retried.
    const auto before = models_.chatCalls().size();
    // The proxy body is given ready-made, but the local one comes from a function of the model
    // name, because the fallback may change that name first.
    const auto answer = callWikiModel(modelDeps(), Deadline(std::chrono::milliseconds(5000)), c.model,
                                      {base::Json{{"messages", base::Json::array()}},
                                       [](const std::string& m) { return base::Json{{"model", m}, {"stream", false}}; }});
    ASSERT_TRUE(answer.content) << answer.error;
    EXPECT_EQ(*answer.content, "## 주제: 대체\n본문");
    const auto calls = models_.chatCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().model, c.local) << c.model;
  }
}

TEST_F(WikiSynthesisTest, FailedCallsEndTheRunWithTheirText) {
  mirror(kDoc, "제목", "본문");
  // The text tells which path failed: a local failure after the proxy's is reported as the
  // fallback's, while a local server chosen from the start is the AI endpoint. A proxy_status of 0
  // means no proxy answer is set up. For a reply that is not JSON only the prefix is pinned.
  struct Case {
    bool online;
    int proxy_status;
    fakes::ModelAnswer local;
    std::string status;
  } cases[] = {
      {true, 500, fakes::ModelAnswer::failure(404, "model not found"), "failed:fallback Ollama error: 404"},
      {false, 0, fakes::ModelAnswer::failure(404, "model not found"), "failed:AI endpoint error: 404"},
      {false, 0, fakes::ModelAnswer::raw(200, "not json"), "failed:"},
  };
  for (const auto& c : cases) {
    peers_.online = c.online;
    if (c.proxy_status) proxyAnswers(fakes::replyWith(c.proxy_status, "{}"));
    models_.answerChat(c.local);
    synthesis()->synthesize(kDoc);
    EXPECT_TRUE(status(kDoc).starts_with(c.status)) << status(kDoc);
    // Makes sure a reason follows the prefix, which the third case does not check by itself.
    EXPECT_GT(status(kDoc).size(), std::string("failed:").size());
  }
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM wiki_pages"), 0);

  // Nothing listens: the transport's own words, naming the address but never the key.
  models_.stop();
  peers_.online = false;
  synthesis()->synthesize(kDoc);
  EXPECT_NE(status(kDoc).find("connection refused"), std::string::npos) << status(kDoc);
  EXPECT_EQ(status(kDoc).find("sync-key-123"), std::string::npos);
}

TEST_F(WikiSynthesisTest, ARunCutShortByQuittingIsInterruptedNotFailed) {
  mirror(kDoc, "제목", "본문");
  // Shared with the route, which the fake server may still run after this body has returned (a
  // request it reads late, from a connection the run gave up): it then finds the gate open.
  auto gate = std::make_shared<ai::test_support::Gate>();
  school_.route("POST", ai::kProxyPath, [gate](const fakes::RecordedRequest&) {
    gate->wait();
    return proxyText("늦은 답");
  });
  auto run = synthesis();
  std::thread worker([&] { run->synthesize(kDoc); });
  // Waits until the request has arrived, so that stop meets a call in progress and not a run that
  // has yet to begin.
  ASSERT_TRUE(school_.waitForRequests(1, std::chrono::milliseconds(5000)));
  // stop comes before the gate opens, so the join can only finish because stop ended the waiting
  // call. Opening the gate first would let the late answer complete the run.
  run->stop();
  worker.join();
  gate->open();
  EXPECT_EQ(status(kDoc), "failed:interrupted");
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM wiki_pages"), 0);
}

TEST_F(WikiSynthesisTest, MissingStoreOrDocumentIsTheStatus) {
  auto run = synthesis();
  run->synthesize("absent");
  EXPECT_EQ(status("absent"), "failed:doc not found in local_knowledge");
  // The same run object notices that the store has gone, so it looks the store up for each
  // document. The status can still be written because it lives in the other database, rag_.
  secure_.publishStore(nullptr);
  run->synthesize("absent");
  EXPECT_EQ(status("absent"), "failed:secureDB is nil");
  EXPECT_TRUE(proxyRequests().empty());
}

TEST_F(WikiSynthesisTest, AFailedPageWriteIsAFailureAndStartsNoOntology) {
  mirror(kDoc, "제목", "본문");
  proxyWrites(page("주제", kDoc));
  // The trigger makes the insert fail with a known message after the model has answered properly,
  // so the failure can only come from the write.
  rag_->with([](core::Connection& c) {
    c.execScript("CREATE TRIGGER no_pages BEFORE INSERT ON wiki_pages BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
  });
  testing::internal::CaptureStdout();
  auto run = synthesis();
  run->synthesize(kDoc);
  // Returns even though no ontology was started, and makes the check for no ontology request below
  // meaningful: a late one would have been seen.
  run->waitForOntology();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status(kDoc), "failed:disk is full");
  EXPECT_NE(out.find("[Wiki] upsert error: disk is full"), std::string::npos);
  EXPECT_TRUE(proxyBodies(true).empty());
}

}  // namespace
}  // namespace kestrowan::knowledge
