// The fake model server is a test tool; these checks keep it speaking the server's interface.
#include "tests/fakes/fake_model_server.h"

#include <gtest/gtest.h>

#include "base/http_client.h"

namespace kestrowan::fakes {
namespace {

// GoogleTest builds a new fixture for each test, so models, scripted answers and recorded calls
// start afresh.
class FakeModelServerTest : public ::testing::Test {
 protected:
  base::HttpResponse post(const std::string& path, const base::Json& body) {
    return http_.postJson(server_.baseUrl() + path, base::dumpJson(body), std::chrono::milliseconds(2000));
  }
  FakeModelServer server_;
  base::HttpClient http_;
};

TEST_F(FakeModelServerTest, ChatBlockingAndStreamedAsJsonLines) {
  server_.answerChat(ModelAnswer::ok("가나다라마"));
  auto r = post("/api/chat", {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", "q"}}}}, {"stream", false}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(base::Json::parse(r.body)["message"]["content"], "가나다라마");

  // Without a stream field the server streams, as the recorded call confirms at the end.
  r = post("/api/chat", {{"model", "m"}, {"messages", base::Json::array()}});
  ASSERT_EQ(r.status, 200);
  std::string joined;
  size_t lines = 0;
  bool done = false;
  size_t from = 0;
  // Only text ended by a newline is read as a line; an unterminated last line would be missing
  // from the count.
  for (size_t nl; (nl = r.body.find('\n', from)) != std::string::npos; from = nl + 1) {
    const auto obj = base::Json::parse(r.body.substr(from, nl - from));
    joined += obj["message"]["content"].get<std::string>();
    // Overwritten at each line, so the value left after the loop is that of the last object.
    done = obj["done"].get<bool>();
    ++lines;
  }
  // Five characters arrive as four and one, and the closing object adds nothing to the joined
  // text.
  EXPECT_EQ(joined, "가나다라마");
  EXPECT_EQ(lines, 3u);  // two pieces of up to four characters, then the closing object
  EXPECT_TRUE(done);
  EXPECT_EQ(server_.chatCalls().size(), 2u);
  EXPECT_TRUE(server_.chatCalls()[1].stream);
}

TEST_F(FakeModelServerTest, TagsDeleteGenerateEmbeddingsAndInstalledModels) {
  server_.setModels({{"a", 1, "t"}, {"b", 2, "t"}});
  auto r = http_.get(server_.baseUrl() + "/api/tags", std::chrono::milliseconds(2000));
  EXPECT_EQ(base::Json::parse(r.body)["models"].size(), 2u);

  base::HttpRequest del;
  del.method = "DELETE";
  del.url = server_.baseUrl() + "/api/delete";
  del.body = R"({"name":"a"})";
  EXPECT_EQ(http_.send(del).status, 200);
  // The same request again: the first one removed the model, so the server no longer knows it.
  EXPECT_EQ(http_.send(del).status, 404);
  EXPECT_EQ(server_.models().size(), 1u);

  server_.answerGenerate(ModelAnswer::ok("키워드"));
  r = post("/api/generate", {{"model", "b"}, {"prompt", "p"}, {"stream", false}});
  EXPECT_EQ(base::Json::parse(r.body)["response"], "키워드");

  r = post("/api/embeddings", {{"model", "nomic-embed-text"}, {"prompt", "abc"}});
  EXPECT_EQ(base::Json::parse(r.body)["embedding"].size(), 8u);
  EXPECT_EQ(server_.embeddingCalls().at(0).prompt, "abc");

  // Until this is switched on, chat answers for models that were never installed, as the test
  // above relies on with "m". Afterwards the deleted "a" is refused.
  server_.requireInstalledModels(true);
  r = post("/api/chat", {{"model", "a"}, {"stream", false}});
  EXPECT_EQ(r.status, 404);
  EXPECT_NE(base::Json::parse(r.body)["error"].get<std::string>().find("not found"), std::string::npos);

  // Stopping comes last, since no request can be answered after it.
  server_.stop();
  EXPECT_FALSE(post("/api/chat", {{"model", "b"}}).ok());
}

}  // namespace
}  // namespace kestrowan::fakes
