#include "base/http_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <list>
#include <thread>
#include <tuple>

#include "tests/fakes/fake_peer.h"
#include "tests/fakes/flag.h"
#include "tests/fakes/listener_process.h"

namespace kestrowan::base {
namespace {

using fakes::FakeHandler;
using fakes::FakePeer;
using fakes::FakeReply;
using fakes::RecordedRequest;
using namespace std::chrono_literals;

FakeReply reply(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Holds the fake peer's reply where a test puts it until the test lets it go: a request that
// comes back while the reply is held came back without it. Past a backstop far beyond any test
// the reply goes on, so a client that waits for it fails the test instead of hanging it.
// Declared before the peer, whose threads it holds.
class Hold {
 public:
  void here() {
    open_.wait();
    went_on_.set();
  }
  void open() { open_.set(); }
  bool wentOn() { return went_on_.isSet(); }

 private:
  kestrowan::testing::Flag open_, went_on_;
};

// A reply held before its head until `hold` opens.
FakeHandler heldReply(Hold& hold, int status, std::string body) {
  return [&hold, status, body](const RecordedRequest&) {
    hold.here();
    return reply(status, body);
  };
}

TEST(HttpClientTest, SendsHeadersAndBodyAndReadsStatusHeadersAndBody) {
  FakePeer peer;
  FakeReply answer = reply(201, R"({"id":7})");
  answer.headers = {{"X-Trace", "abc"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  peer.route("POST", "/api/items", answer);

  HttpClient client;
  HttpRequest request;
  request.method = "POST";
  request.url = peer.baseUrl() + "/api/items?kind=new&name=%ED%95%99%EC%83%9D";
  request.headers = {{"Authorization", "Bearer token-1"}, {"X-Client", "kestrowan"}};
  request.body = "raw body 학생";
  const HttpResponse response = client.send(request);

  ASSERT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"id":7})");
  EXPECT_EQ(response.header("x-trace"), "abc");
  EXPECT_EQ(response.header("CONTENT-TYPE"), "application/json");
  EXPECT_EQ(response.header("X-Absent"), "");
  std::vector<std::string> cookies;
  for (const auto& [name, value] : response.headers) {
    if (name == "Set-Cookie") cookies.push_back(value);
  }
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));

  const auto log = peer.requests();
  ASSERT_EQ(log.size(), 1u);
  const RecordedRequest& seen = log[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/api/items");
  EXPECT_EQ(seen.query, "kind=new&name=%ED%95%99%EC%83%9D");
  EXPECT_EQ(seen.params.at("name"), "학생");
  EXPECT_EQ(seen.body, "raw body 학생");
  EXPECT_EQ(seen.header("authorization"), "Bearer token-1");
  EXPECT_EQ(seen.header("X-Client"), "kestrowan");
  // No form content type invented for a raw body, and no 100-continue handshake.
  EXPECT_EQ(seen.header("Content-Type"), "");
  EXPECT_EQ(seen.header("Expect"), "");
}

TEST(HttpClientTest, EveryMethodReachesThePeerAsItself) {
  FakePeer peer;
  HttpClient client;
  for (const std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"}) {
    SCOPED_TRACE(method);
    peer.route(method, "/m", reply(200, "answer-" + method));
    HttpRequest request;
    request.method = method;
    request.url = peer.baseUrl() + "/m";
    if (method != "GET" && method != "HEAD") request.body = "payload-" + method;
    const HttpResponse response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, method == "HEAD" ? "" : "answer-" + method);
    const auto log = peer.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().method, method);
    EXPECT_EQ(log.back().body, request.body);
  }
}

TEST(HttpClientTest, BodiesArriveWholeAndEmptyBodiesAreDeclared) {
  FakePeer peer;
  peer.route("POST", "/big", [](const RecordedRequest& r) { return reply(200, std::to_string(r.body.size())); });
  peer.route("PUT", "/empty", reply(204, ""));
  HttpClient client;

  HttpRequest big;
  big.method = "POST";
  big.url = peer.baseUrl() + "/big";
  big.body = std::string(3 * 1024 * 1024, 'k');
  const HttpResponse r = client.send(big);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.body, std::to_string(big.body.size()));
  EXPECT_TRUE(peer.requests().at(0).body == big.body);

  HttpRequest empty;
  empty.method = "PUT";
  empty.url = peer.baseUrl() + "/empty";
  const HttpResponse e = client.send(empty);
  ASSERT_TRUE(e.ok()) << e.error;
  EXPECT_EQ(e.status, 204);
  EXPECT_EQ(peer.requests().at(1).header("Content-Length"), "0");
}

TEST(HttpClientTest, HelpersSetMethodAndJsonContentType) {
  FakePeer peer;
  peer.route("POST", "/json", reply(200, "{}"));
  peer.route("GET", "/plain", reply(200, "text"));
  HttpClient client;

  const HttpResponse posted = client.postJson(peer.baseUrl() + "/json", R"({"a":1})", 2s, {{"X-Key", "k"}});
  ASSERT_TRUE(posted.ok()) << posted.error;
  const HttpResponse got = client.get(peer.baseUrl() + "/plain", 2s, {{"Accept", "text/plain"}});
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(got.body, "text");

  const auto log = peer.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("X-Key"), "k");
  EXPECT_EQ(log[0].body, R"({"a":1})");
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].header("Accept"), "text/plain");
}

// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// libcurl comes with the first request, not with the client or the program: a client made (as
// start-up makes one) maps nothing of it, and the request after the module's first load reaches
// the peer as any other.
TEST(HttpClientTest, LibcurlIsLoadedByTheFirstRequestAndItWorks) {
  FakePeer peer;
  peer.route("POST", "/first", reply(200, "first"));
  peer.route("POST", "/second", reply(201, "second"));
  HttpClient client;
  HttpClient other;
  ASSERT_FALSE(mapped("libcurl")) << "the process starts without libcurl";
  const HttpResponse first = client.postJson(peer.baseUrl() + "/first", "{}", 2s);
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.body, "first");
  EXPECT_TRUE(mapped("libcurl"));
  EXPECT_TRUE(mapped("libkestrowan_http"));
  const HttpResponse second = other.postJson(peer.baseUrl() + "/second", R"({"b":2})", 2s);
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(second.status, 201);
  ASSERT_EQ(peer.requests().size(), 2u);
  EXPECT_EQ(peer.requests()[1].body, R"({"b":2})");
}

TEST(HttpClientTest, HttpErrorStatusIsAnAnswerNotATransportFailure) {
  FakePeer peer;
  HttpClient client;
  const HttpResponse response = client.get(peer.baseUrl() + "/nowhere", 2s);
  EXPECT_TRUE(response.ok());
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.body, R"({"error":"not found"})");
}

TEST(HttpClientTest, RefusedConnectionIsWordedLikeTheGoClient) {
  FakePeer peer;
  const int port = peer.port();
  peer.stop();
  HttpClient client;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  const std::string p = std::to_string(port);

  const HttpResponse response = client.get(url, 2s);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error, "Get \"" + url + "\": dial tcp 127.0.0.1:" + p + ": connect: connection refused");

  HttpRequest post;
  post.method = "POST";
  post.url = "http://127.0.0.1:" + p + "/api/chat";
  post.body = "secret-body";
  post.headers = {{"Authorization", "Bearer secret-token"}};
  const HttpResponse failed = client.send(post);
  EXPECT_EQ(failed.error,
            "Post \"http://127.0.0.1:" + p + "/api/chat\": dial tcp 127.0.0.1:" + p + ": connect: connection refused");

  // Listening again on the same port answers again.
  peer.route("GET", "/x", reply(200, "back"));
  peer.start();
  const HttpResponse again = client.get(url, 2s);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.body, "back");
}

TEST(HttpClientTest, ErrorTextsCarryNoCredentials) {
  FakePeer peer;
  const std::string p = std::to_string(peer.port());
  peer.stop();
  HttpClient client;
  HttpRequest request;
  request.method = "PUT";
  request.url = "http://teacher:pa55word@127.0.0.1:" + p + "/x";
  request.body = "body-secret";
  request.headers = {{"Authorization", "Bearer header-secret"}};
  const HttpResponse response = client.send(request);
  EXPECT_EQ(response.error,
            "Put \"http://teacher:xxxxx@127.0.0.1:" + p + "/x\": dial tcp 127.0.0.1:" + p + ": connect: connection refused");
  EXPECT_EQ(response.error.find("pa55word"), std::string::npos);
  EXPECT_EQ(response.error.find("secret"), std::string::npos);
}

TEST(HttpClientTest, DeadlineFiresWhileAwaitingHeaders) {
  Hold never;
  FakePeer peer;
  peer.route("GET", "/slow", heldReply(never, 200, "late"));
  HttpClient client;
  const std::string url = peer.baseUrl() + "/slow";
  const HttpResponse response = client.get(url, 200ms);
  EXPECT_FALSE(never.wentOn()) << "the request waited for the reply";
  never.open();
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error, "Get \"" + url + "\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
}

TEST(HttpClientTest, DeadlineFiresWhileReadingTheBody) {
  Hold never;
  FakePeer peer;
  FakeReply trickle;
  trickle.chunks = {"first", "never"};
  trickle.before_chunk = [&](size_t index) {
    if (index == 1) never.here();
  };
  peer.route("GET", "/trickle", trickle);
  HttpClient client;
  HttpRequest request;
  request.url = peer.baseUrl() + "/trickle";
  // Time for the head and the first piece; the second is held until the request has ended.
  request.timeout = 1s;
  std::string seen;
  request.on_body = [&](std::string_view chunk) {
    seen += chunk;
    return true;
  };
  const HttpResponse response = client.send(request);
  EXPECT_FALSE(never.wentOn()) << "the request waited for the rest of the body";
  never.open();
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error, "Get \"" + request.url + "\": context deadline exceeded");
}

TEST(HttpClientTest, CancelFromAnotherThreadEndsAWaitingRequest) {
  Hold never;
  FakePeer peer;
  peer.route("POST", "/api/chat", heldReply(never, 200, "late"));
  HttpClient client;
  HttpRequest request;
  request.method = "POST";
  request.url = peer.baseUrl() + "/api/chat";
  request.body = "{}";
  request.timeout = 0ms;
  request.cancel = std::make_shared<CancelToken>();

  // Cancelled once the request is with the server, whose reply waits for the request's end.
  std::thread canceller([token = request.cancel, &peer] {
    peer.waitForRequests(1, 60s);
    token->cancel();
  });
  const HttpResponse response = client.send(request);
  EXPECT_FALSE(never.wentOn()) << "the request waited for the server instead of ending on cancel";
  never.open();
  canceller.join();

  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error, "Post \"" + request.url + "\": context canceled");
}

TEST(HttpClientTest, CancelledBeforeStartAndBodyCallbackStopAreBothCancellations) {
  FakePeer peer;
  FakeReply streamed;
  streamed.chunks = {"one", "two", "three"};
  streamed.chunk_delay = 20ms;
  peer.route("GET", "/stream", streamed);
  HttpClient client;
  const std::string url = peer.baseUrl() + "/stream";

  HttpRequest early;
  early.url = url;
  early.cancel = std::make_shared<CancelToken>();
  early.cancel->cancel();
  EXPECT_EQ(client.send(early).error, "Get \"" + url + "\": context canceled");

  HttpRequest stopper;
  stopper.url = url;
  int calls = 0;
  stopper.on_body = [&](std::string_view) { return ++calls < 1; };
  const HttpResponse stopped = client.send(stopper);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.error, "Get \"" + url + "\": context canceled");
}

TEST(HttpClientTest, StreamedChunksArriveInOrderThroughTheCallback) {
  Hold arrived[3];
  FakePeer peer;
  FakeReply streamed;
  streamed.content_type = "application/x-ndjson";
  streamed.chunks = {"{\"n\":1}\n", "{\"n\":2}\n", "{\"n\":3,\"text\":\"끝\"}\n"};
  // Each piece waits until the callback has had the one before it, so they arrive apart.
  std::vector<size_t> ends;
  for (const auto& c : streamed.chunks) ends.push_back((ends.empty() ? 0 : ends.back()) + c.size());
  streamed.before_chunk = [&](size_t index) {
    if (index > 0) arrived[index - 1].here();
  };
  peer.route("POST", "/api/generate", streamed);
  HttpClient client;
  HttpRequest request;
  request.method = "POST";
  request.url = peer.baseUrl() + "/api/generate";
  std::vector<std::string> pieces;
  size_t received = 0;
  request.on_body = [&](std::string_view chunk) {
    pieces.emplace_back(chunk);
    received += chunk.size();
    for (size_t i = 0; i < ends.size(); ++i) {
      if (received >= ends[i]) arrived[i].open();
    }
    return true;
  };
  const HttpResponse response = client.send(request);
  ASSERT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "") << "a streamed body is handed over, not collected";
  EXPECT_EQ(response.header("Content-Type"), "application/x-ndjson");
  std::string joined;
  for (const auto& p : pieces) joined += p;
  EXPECT_EQ(joined, "{\"n\":1}\n{\"n\":2}\n{\"n\":3,\"text\":\"끝\"}\n");
  EXPECT_GE(pieces.size(), 2u) << "chunks sent apart should reach the callback apart";
}

// A body one byte past its bound fails the request, whether its length is announced or not and
// whether it is collected or streamed; a body of exactly the bound is read whole.
TEST(HttpClientTest, ABodyPastItsBoundFailsTheRequest) {
  constexpr int64_t kBound = 1000;
  std::list<Hold> rest;
  FakePeer peer;
  peer.route("GET", "/exact", reply(200, std::string(kBound, 'x')));
  peer.route("GET", "/over", reply(200, std::string(kBound + 1, 'x')));
  FakeReply exact_chunked;
  exact_chunked.chunks = {std::string(kBound - 1, 'x'), "y"};
  peer.route("GET", "/exact-chunked", exact_chunked);
  FakeReply over_chunked;
  over_chunked.chunks = {std::string(kBound, 'x'), "y"};
  peer.route("GET", "/over-chunked", over_chunked);
  // A server that goes on long after the bound: reading stops right after it, while the
  // server still holds the rest.
  const auto routeEndless = [&] {
    FakeReply endless;
    endless.chunks.assign(256, std::string(64 * 1024, 'z'));
    endless.before_chunk = [&hold = rest.emplace_back()](size_t index) {
      if (index == 1) hold.here();
    };
    peer.route("GET", "/endless", endless);
  };

  struct Case {
    const char* path;
    bool streamed;
    bool ok;
  };
  const Case cases[] = {
      {"/exact", false, true},         {"/exact", true, true},          {"/over", false, false},
      {"/over", true, false},          {"/exact-chunked", false, true}, {"/exact-chunked", true, true},
      {"/over-chunked", false, false}, {"/over-chunked", true, false},  {"/endless", false, false},
      {"/endless", true, false},
  };
  HttpClient client;
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = peer.baseUrl() + c.path;
    request.max_body = kBound;
    int64_t streamed = 0;
    if (c.streamed) {
      request.on_body = [&](std::string_view chunk) {
        streamed += static_cast<int64_t>(chunk.size());
        return true;
      };
    }
    const bool endless = std::string(c.path) == "/endless";
    if (endless) routeEndless();
    const HttpResponse response = client.send(request);
    const std::string label = std::string(c.path) + (c.streamed ? " streamed" : " collected");
    if (endless) {
      EXPECT_FALSE(rest.back().wentOn()) << label << ": the request read on past the bound";
      rest.back().open();
    }
    if (c.ok) {
      EXPECT_TRUE(response.ok()) << label << ": " << response.error;
      EXPECT_EQ(c.streamed ? streamed : static_cast<int64_t>(response.body.size()), kBound) << label;
    } else {
      EXPECT_EQ(response.error, "Get \"" + request.url + "\": reply body larger than 1000 bytes") << label;
      EXPECT_EQ(response.status, 0) << label;
      EXPECT_TRUE(response.body.empty()) << label;
      EXPECT_LE(streamed, kBound) << label;
    }
  }
}

TEST(HttpClientTest, RepliesAreBoundedUnlessARequestSaysOtherwise) {
  EXPECT_EQ(HttpRequest{}.max_body, kMaxJsonReplyBytes);
  FakePeer peer;
  peer.route("GET", "/big", reply(200, std::string(kMaxJsonReplyBytes + 1, ' ')));
  HttpClient client;
  HttpRequest request;
  request.url = peer.baseUrl() + "/big";
  EXPECT_NE(client.send(request).error.find("reply body larger than"), std::string::npos);
  request.max_body = kMaxJsonReplyBytes + 1;
  const HttpResponse whole = client.send(request);
  EXPECT_TRUE(whole.ok()) << whole.error;
  EXPECT_EQ(whole.body.size(), static_cast<size_t>(kMaxJsonReplyBytes + 1));
}

TEST(HttpClientTest, OnlyAReplyOfAnAcceptedStatusIsStreamed) {
  FakePeer peer;
  FakeReply streamed;
  streamed.chunks = {"{\"n\":1}\n", "{\"n\":2}\n"};
  peer.route("POST", "/ok", streamed);
  FakeReply refused;
  refused.status = 500;
  refused.chunks = {"{\"error\":", "\"out of memory\"}"};
  peer.route("POST", "/bad", refused);
  HttpClient client;
  for (const auto& [path, status, streamed_text, collected] :
       std::vector<std::tuple<std::string, int, std::string, std::string>>{
           {"/ok", 200, "{\"n\":1}\n{\"n\":2}\n", ""}, {"/bad", 500, "", "{\"error\":\"out of memory\"}"}}) {
    SCOPED_TRACE(path);
    HttpRequest request;
    request.method = "POST";
    request.url = peer.baseUrl() + path;
    std::vector<int> statuses;
    std::string seen;
    request.stream_if_status = [&](int s) {
      statuses.push_back(s);
      return s == 200;
    };
    request.on_body = [&](std::string_view chunk) {
      seen += chunk;
      return true;
    };
    const HttpResponse response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(statuses, std::vector<int>{status}) << "asked once, with the final status";
    EXPECT_EQ(seen, streamed_text);
    EXPECT_EQ(response.body, collected);
  }
}

TEST(HttpClientTest, MultipartUploadCarriesFieldsAndFiles) {
  FakePeer peer;
  peer.route("POST", "/upload", reply(200, "{}"));
  HttpClient client;
  HttpRequest request;
  request.method = "POST";
  request.url = peer.baseUrl() + "/upload";
  const std::string binary("PK\x03\x04\0\xff\x00z", 8);
  request.multipart = {
      MultipartPart{"kind", "", "", "report"},
      MultipartPart{"file", "보고서.hwpx", "application/octet-stream", binary},
  };
  const HttpResponse response = client.send(request);
  ASSERT_TRUE(response.ok()) << response.error;

  const auto log = peer.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << log[0].header("Content-Type");
  const auto find = [&](const std::string& name) {
    return std::find_if(log[0].files.begin(), log[0].files.end(), [&](const auto& f) { return f.name == name; });
  };
  const auto file = find("file");
  ASSERT_NE(file, log[0].files.end());
  EXPECT_EQ(file->filename, "보고서.hwpx");
  EXPECT_EQ(file->content_type, "application/octet-stream");
  EXPECT_EQ(file->content, binary);
  const auto kind = find("kind");
  ASSERT_NE(kind, log[0].files.end());
  EXPECT_EQ(kind->filename, "");
  EXPECT_EQ(kind->content, "report");
}

// A streamed part is read piece by piece while it is sent; a source that fails ends the request.
TEST(HttpClientTest, StreamedPartIsReadWhileSentAndItsFailureFailsTheRequest) {
  FakePeer peer;
  peer.route("POST", "/upload", reply(201, "{}"));
  HttpClient client;
  std::string content;
  for (int i = 0; i < 40000; ++i) content += static_cast<char>('a' + i % 26);

  for (const bool fail_midway : {false, true}) {
    SCOPED_TRACE(fail_midway ? "failing source" : "whole source");
    auto source = std::make_shared<PartSource>();
    source->size = static_cast<int64_t>(content.size());
    int reads = 0;
    source->read_at = [&](int64_t offset, char* buffer, size_t length) -> int64_t {
      ++reads;
      if (fail_midway && offset > 0) return -1;
      const size_t n = std::min(length, std::min<size_t>(4096, content.size() - static_cast<size_t>(offset)));
      std::copy_n(content.data() + offset, n, buffer);
      return static_cast<int64_t>(n);
    };
    HttpRequest request;
    request.method = "POST";
    request.url = peer.baseUrl() + "/upload";
    MultipartPart file{"file", "큰파일.bin", "application/octet-stream", ""};
    file.source = source;
    request.multipart = {file, MultipartPart{"storage", "", "", "auto"}};
    peer.clearLog();
    const HttpResponse response = client.send(request);

    if (fail_midway) {
      EXPECT_FALSE(response.ok());
      EXPECT_EQ(response.status, 0);
      continue;
    }
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 201);
    EXPECT_GT(reads, 2) << "the part should be read in pieces, not at once";
    const auto log = peer.requests();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log[0].files.size(), 2u);
    EXPECT_EQ(log[0].files[0].name, "file");
    EXPECT_EQ(log[0].files[0].filename, "큰파일.bin");
    EXPECT_EQ(log[0].files[0].content, content);
    EXPECT_EQ(log[0].files[1].content, "auto");
  }
}

TEST(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
  FakePeer peer;
  FakeReply moved = reply(302, "");
  moved.headers = {{"Location", "/new"}};
  peer.route("GET", "/old", moved);
  peer.route("GET", "/new", reply(200, "arrived"));
  HttpClient client;
  HttpRequest request;
  request.url = peer.baseUrl() + "/old";

  const HttpResponse plain = client.send(request);
  EXPECT_EQ(plain.status, 302);
  EXPECT_EQ(plain.header("Location"), "/new");
  EXPECT_EQ(peer.count("GET", "/new"), 0u);

  request.follow_redirects = true;
  const HttpResponse followed = client.send(request);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");
  EXPECT_EQ(followed.header("Location"), "") << "headers are the final response's";
}

TEST(HttpClientTest, OnlyHttpSchemesAreFetched) {
  HttpClient client;
  const HttpResponse response = client.get("file:///etc/passwd", 1s);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error.rfind("Get \"file:///etc/passwd\": ", 0), 0u) << response.error;
  EXPECT_EQ(response.body, "");
}

// A raw connection (what live sync's socket is relayed over) comes from the module like a
// request and carries bytes both ways to this user's server.
TEST(HttpClientTest, ARawConnectionCarriesBytesBothWays) {
  FakePeer peer;
  peer.route("GET", "/raw", reply(200, "raw reply"));
  HttpClient client;
  std::string error;
  const auto conn = client.connectRaw(peer.baseUrl() + "/", 2s, error);
  ASSERT_TRUE(conn) << error;
  const std::string host = peer.baseUrl().substr(std::string("http://").size());
  ASSERT_TRUE(conn->sendAll("GET /raw HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n", 2s));
  std::string in;
  bool open = true;
  while (open && in.find("raw reply") == std::string::npos) {
    pollfd p{conn->fd(), POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 10000), 0) << "no reply: " << in;
    open = conn->receive(in);
  }
  EXPECT_EQ(in.rfind("HTTP/1.1 200", 0), 0u) << in;
  EXPECT_NE(in.find("raw reply"), std::string::npos) << in;
}

// Another user of this computer listening where the connection goes is refused it, as a
// request would be.
TEST(HttpClientTest, ARawConnectionToAnotherUsersListenerIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another uid (CI runs as root)";
  fakes::OtherUsersListener listener("127.0.3.9");
  ASSERT_NE(listener.port(), 0);
  const int port = listener.port();
  HttpClient client;
  std::string error;
  const std::string url = "http://127.0.3.9:" + std::to_string(port) + "/api/sync/ws";
  const auto conn = client.connectRaw(url, 2s, error);
  EXPECT_FALSE(conn);
  EXPECT_EQ(error, "Get \"" + url + "\": dial tcp 127.0.3.9:" + std::to_string(port) + ": connect: connection refused");
}

// The fake peer itself: later suites lean on its routing and its log.
TEST(FakePeerTest, RoutesBySequencePrefixAndHandler) {
  FakePeer peer;
  peer.routeSequence("GET", "/seq", {reply(500, "first"), reply(200, "second")});
  peer.routePrefix("GET", "/api/core/users/", [](const RecordedRequest& r) { return reply(200, "user " + r.path.substr(16)); });
  peer.routePrefix("GET", "/api/core/", [](const RecordedRequest&) { return reply(200, "core"); });
  peer.route("GET", "/api/core/users/me", reply(200, "exact"));
  peer.route("post", "/echo", [](const RecordedRequest& r) { return reply(200, r.body + "|" + r.params.at("q")); });
  HttpClient client;
  const auto body = [&](const std::string& path) { return client.get(peer.baseUrl() + path, 2s).body; };

  EXPECT_EQ(body("/seq"), "first");
  EXPECT_EQ(body("/seq"), "second");
  EXPECT_EQ(body("/seq"), "second") << "the last reply repeats";
  EXPECT_EQ(body("/api/core/users/42"), "user 42");
  EXPECT_EQ(body("/api/core/other"), "core");
  EXPECT_EQ(body("/api/core/users/me"), "exact");
  EXPECT_EQ(client.postJson(peer.baseUrl() + "/echo?q=x", "hi", 2s).body, "hi|x");
  HttpRequest head;
  head.method = "HEAD";
  head.url = peer.baseUrl() + "/seq";
  EXPECT_EQ(client.send(head).status, 200) << "HEAD falls back to the GET route";

  // A later route replaces an earlier one for the same method and path.
  peer.route("GET", "/seq", reply(201, "replaced"));
  EXPECT_EQ(client.get(peer.baseUrl() + "/seq", 2s).status, 201);

  EXPECT_EQ(peer.count("GET", "/seq"), 4u);
  EXPECT_EQ(peer.count("get", "/seq"), 4u);
  EXPECT_EQ(peer.count("POST", "/seq"), 0u);
  EXPECT_EQ(peer.requests().size(), 9u);
  peer.clearLog();
  EXPECT_TRUE(peer.requests().empty());
  EXPECT_FALSE(peer.waitForRequests(1, 20ms));
}

TEST(FakePeerTest, HeldRepliesDoNotHoldUpOthers) {
  Hold slow;
  FakePeer peer;
  peer.route("GET", "/slow", heldReply(slow, 200, "slow"));
  peer.route("GET", "/fast", reply(200, "fast"));
  HttpClient client;
  std::vector<std::thread> waiting;
  for (int i = 0; i < 10; ++i) {
    waiting.emplace_back([&] { client.get(peer.baseUrl() + "/slow", 0ms); });
  }
  const bool all_waiting = peer.waitForRequests(10, 60s);
  // Answered while ten replies are held: a peer serving in turn would answer only after them.
  const HttpResponse fast = client.get(peer.baseUrl() + "/fast", 0ms);
  const bool held_meanwhile = !slow.wentOn();
  slow.open();
  for (auto& t : waiting) t.join();
  EXPECT_TRUE(all_waiting) << peer.requests().size() << " requests reached the peer";
  EXPECT_TRUE(held_meanwhile);
  ASSERT_TRUE(fast.ok()) << fast.error;
  EXPECT_EQ(fast.body, "fast");
}

TEST(FakePeerTest, ListensOnAGivenLoopbackHostAndPort) {
  int port = 0;
  {
    FakePeer probe("127.0.0.2");
    port = probe.port();
  }
  FakePeer peer("127.0.0.2", port);
  EXPECT_EQ(peer.port(), port);
  EXPECT_EQ(peer.host(), "127.0.0.2");
  EXPECT_EQ(peer.baseUrl(), "http://127.0.0.2:" + std::to_string(port));
  peer.route("GET", "/api/health", reply(200, "ok"));
  HttpClient client;
  EXPECT_EQ(client.get(peer.baseUrl() + "/api/health", 2s).body, "ok");
  // Nothing listens on the same port of another loopback address.
  const std::string other = "http://127.0.0.3:" + std::to_string(port) + "/api/health";
  EXPECT_NE(client.get(other, 2s).error.find("connection refused"), std::string::npos);

  peer.stop();
  peer.stop();  // stopping twice, then destroying a stopped peer, is harmless
}

}  // namespace
}  // namespace kestrowan::base
