#include "ai/json_object_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrowan::ai {
namespace {

// Feeds the pieces in turn and collects every object that comes out; `broken` is the error, if any.
struct Outcome {
  std::vector<std::string> objects;
  std::string broken;
  bool finished = false;
};

Outcome readAll(const std::vector<std::string>& pieces) {
  JsonObjectStream stream;
  Outcome out;
  for (const auto& p : pieces) {
    stream.feed(p);
    base::Json object;
    for (;;) {
      const auto next = stream.next(object);
      if (next == JsonObjectStream::Next::kObject) {
        out.objects.push_back(base::dumpJson(object));
        continue;
      }
      if (next == JsonObjectStream::Next::kBroken) out.broken = stream.error();
      break;
    }
    if (!out.broken.empty()) return out;
  }
  out.finished = stream.finish();
  if (!out.finished) out.broken = stream.error();
  return out;
}

TEST(JsonObjectStreamTest, ObjectsComeOutWholeHoweverTheBytesAreCut) {
  const std::string a = R"({"message":{"content":"안녕 {괄호} \"따옴표\""},"done":false})";
  const std::string b = R"({"message":{"content":"}"},"done":true})";
  const std::string body = a + "\n" + b + "\n";
  // Every cut point, including inside a multi-byte character and inside a string.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    const auto out = readAll({body.substr(0, cut), body.substr(cut)});
    EXPECT_TRUE(out.finished) << out.broken;
    ASSERT_EQ(out.objects.size(), 2u);
    EXPECT_EQ(out.objects[0], a);
    EXPECT_EQ(out.objects[1], b);
  }
  // Objects back to back without any separator, as a proxy may send them.
  EXPECT_EQ(readAll({R"({"a":1}{"b":2})"}).objects, (std::vector<std::string>{R"({"a":1})", R"({"b":2})"}));
  EXPECT_TRUE(readAll({"", "  \r\n"}).finished) << "an empty body is a clean end";
}

TEST(JsonObjectStreamTest, BrokenAndUnfinishedBodiesAreReportedAfterTheGoodObjects) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    size_t good;
    bool finished;
  };
  const std::vector<Case> cases = {
      {"text that is no JSON", {R"({"a":1})" "\n<html>busy</html>"}, 1, false},
      {"an SSE-framed line", {"data: {\"a\":1}\n"}, 0, false},
      {"an object whose inside does not parse", {R"({"a":1}{"b":tru})"}, 1, false},
      {"a body that stops inside an object", {R"({"a":1})", R"({"message":{"cont)"}, 1, false},
      {"a bare value between objects", {R"({"a":1} 7 {"b":2})"}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = readAll(c.pieces);
    EXPECT_EQ(out.objects.size(), c.good);
    EXPECT_EQ(out.finished, c.finished);
    EXPECT_FALSE(out.broken.empty());
  }
  EXPECT_EQ(readAll({R"({"a":)"}).broken, "unexpected end of JSON input");
}

// However long an object takes to close and however many objects one piece holds, each byte is
// looked at a bounded number of times, not again at every piece or every object.
TEST(JsonObjectStreamTest, EachByteIsScannedABoundedNumberOfTimes) {
  JsonObjectStream unclosed;
  base::Json object;
  const std::string piece = R"("k":"값",)" + std::string(64 * 1024 - 12, ' ');
  unclosed.feed("{");
  size_t fed = 1;
  for (int i = 0; i < 64; ++i) {  // 4 MiB
    unclosed.feed(piece);
    fed += piece.size();
    EXPECT_EQ(unclosed.next(object), JsonObjectStream::Next::kNeedMore);
  }
  EXPECT_LE(unclosed.bytesScanned(), 2 * fed);
  EXPECT_FALSE(unclosed.finish());

  JsonObjectStream many;
  std::string body;
  for (int i = 0; i < 100000; ++i) body += R"({"done":false,"n":)" + std::to_string(i) + "}\n";
  many.feed(body);
  size_t objects = 0;
  while (many.next(object) == JsonObjectStream::Next::kObject) ++objects;
  EXPECT_EQ(objects, 100000u);
  EXPECT_LE(many.bytesScanned(), 2 * body.size());
  EXPECT_TRUE(many.finish());
}

}  // namespace
}  // namespace kestrowan::ai
