/*
 * Pins down the request-head functions with literal requests: where a head ends, how its line and
 * fields are read, which heads are refused, when a connection is kept and how a body is framed.
 * Most cases sit in tables run by a loop, where a failing row prints its own text. The keep-alive
 * and framing tests get their RequestHead from parseRequestHead rather than by hand, so a change
 * in parsing can fail them too.
 */
#include "bridge/http_head.h"

#include <gtest/gtest.h>

namespace kestrowan::bridge {
namespace {

TEST(HttpHeadTest, FindsTheEndOfAHeadWithEitherLineEnding) {
  struct Case {
    const char* text;
    // Offset just past the blank line, or 0 for an incomplete head. In the first row 16 bytes of
    // request line, 9 of Host and 2 of blank line make 27; "rest" stays outside.
    size_t end;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nrest", 27},
      {"GET / HTTP/1.1\nHost: a\n\nrest", 24},
      {"\r\nGET / HTTP/1.1\r\n\r\n", 20},  // a blank line before the request is tolerated
      {"GET / HTTP/1.1\r\nHost: a\r\n", 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(findHeadEnd(c.text), c.end) << c.text;
}

TEST(HttpHeadTest, ParsesRequestLineTargetAndFields) {
  const auto head = parseRequestHead(
      "POST /bridge/call/Get%41ppMode?launch=a%2Bb+c&x HTTP/1.1\r\nHost: 127.0.0.1:1\r\n"
      "Content-Length:  12 \r\nCookie: a=1; kestrowan_session=z\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->path, "/bridge/call/GetAppMode");
  // "+" has to become a blank before %2B becomes "+"; the other order would turn a%2Bb+c into "a b
  // c".
  EXPECT_EQ(queryParam(head->query, "launch"), "a+b c");
  // A name without "=" is present with an empty value, unlike the absent y.
  EXPECT_EQ(queryParam(head->query, "x"), "");
  EXPECT_EQ(queryParam(head->query, "y"), std::nullopt);
  ASSERT_NE(head->header("content-length"), nullptr);
  EXPECT_EQ(*head->header("content-length"), "12");
  EXPECT_TRUE(head->keepAlive());
}

TEST(HttpHeadTest, RefusesHeadsThatCannotBeTrusted) {
  const char* bad[] = {
      "GET / HTTP/2.0\r\n\r\n",
      "GET http://evil.example/ HTTP/1.1\r\n\r\n",  // proxy form
      "GET  / HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1 extra\r\n\r\n",
      "G(T / HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost : a\r\n\r\n",        // blank before the colon
      "GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n",  // obsolete line folding
      "GET / HTTP/1.1\r\nno colon\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\nHost: evil.example\r\n\r\n",  // the first one right
      "GET / HTTP/1.1\r\nhost: a\r\nHOST: a\r\n\r\n",                         // even the same one twice
      "GET / HTTP/1.1\r\nOrigin: http://127.0.0.1:1\r\nOrigin: http://evil.example\r\n\r\n",
  };
  for (const char* text : bad) EXPECT_FALSE(parseRequestHead(text)) << text;
}

// The second row writes Close with a capital, so the option has to be compared without regard to
// case.
TEST(HttpHeadTest, KeepAliveFollowsVersionAndConnectionField) {
  struct Case {
    const char* text;
    bool keep;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parseRequestHead(c.text)->keepAlive(), c.keep) << c.text;
}

TEST(HttpHeadTest, BodyFramingIsUnambiguousAndCapped) {
  using Kind = BodyFraming::Kind;
  struct Case {
    const char* fields;
    Kind kind;
    uint64_t length;
    int refusal;
  } cases[] = {
      {"", Kind::kNone, 0, 0},
      {"Content-Length: 0\r\n", Kind::kNone, 0, 0},
      {"Content-Length: 100\r\n", Kind::kLength, 100, 0},
      {"Content-Length: 100\r\nContent-Length: 100\r\n", Kind::kLength, 100, 0},
      {"Content-Length: 1000\r\n", Kind::kNone, 0, 413},
      {"Content-Length: 99999999999999999999999\r\n", Kind::kNone, 0, 400},
      {"Content-Length: -1\r\n", Kind::kNone, 0, 400},
      {"Content-Length: 1, 2\r\n", Kind::kNone, 0, 400},
      {"Content-Length: 1\r\nContent-Length: 2\r\n", Kind::kNone, 0, 400},
      {"Transfer-Encoding: chunked\r\n", Kind::kChunked, 0, 0},
      {"Transfer-Encoding: Chunked\r\n", Kind::kChunked, 0, 0},
      {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", Kind::kNone, 0, 400},
      {"Transfer-Encoding: gzip, chunked\r\n", Kind::kNone, 0, 501},
  };
  for (const auto& c : cases) {
    const auto head = parseRequestHead(std::string("POST /x HTTP/1.1\r\n") + c.fields + "\r\n");
    ASSERT_TRUE(head) << c.fields;
    // With a cap of 500, a length of 100 passes and 1000 gets 413, while a 23-digit length does
    // not fit 64 bits and gets 400. The kind and length of refused rows are not compared.
    const auto out = bodyFraming(*head, 500);
    EXPECT_EQ(out.refusal_status, c.refusal) << c.fields;
    if (c.refusal == 0) {
      ASSERT_TRUE(out.framing) << c.fields;
      EXPECT_EQ(out.framing->kind, c.kind) << c.fields;
      EXPECT_EQ(out.framing->length, c.length) << c.fields;
    } else {
      EXPECT_FALSE(out.framing) << c.fields;
    }
  }
  EXPECT_EQ(parseChunkSize("1a;name=value"), 0x1au);
  EXPECT_EQ(parseChunkSize("ffffffffffffffff"), 0xffffffffffffffffu);
  // A 1 and sixteen zeros is 2^64, one more than the largest value that the line above accepts.
  EXPECT_EQ(parseChunkSize("10000000000000000"), std::nullopt);
  EXPECT_EQ(parseChunkSize("-1"), std::nullopt);
  EXPECT_EQ(parseChunkSize(""), std::nullopt);
}

}  // namespace
}  // namespace kestrowan::bridge
