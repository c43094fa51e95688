/*
 * Exercises the JSON helpers from outside, partly against literal results and partly against
 * nlohmann's own parser and writer, which the helpers have to match. Two generators build input
 * sized from the depth and member limits, and the same text goes through both the
 * optional-returning and the throwing parser, so the two must agree on what is refused. The
 * remaining tests cover writing, the trimming of error messages, and the lenient and strict field
 * readers. The tests share no state, so they can run in any order.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace kestrowan::base {
namespace {

TEST(JsonTest, ParsesOrRefuses) {
  const auto v = parseJson(R"({"name":"김철수","n":3,"list":[1,2]})");
  // Has to be an ASSERT: the lines below dereference the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["name"], "김철수");
  EXPECT_EQ((*v)["list"].size(), 2u);
  // A JSON null is a parsed value, distinct from the nullopt that means unreadable text.
  EXPECT_TRUE(parseJson("null").has_value());
  for (const std::string bad : {"", "{", "{\"a\":}", "nul", "[1,]", "{'a':1}", "{} trailing"}) {
    EXPECT_FALSE(parseJson(bad).has_value()) << bad;
  }
}

// Repeats the opening bracket, then the inner text, then the closers. An object level also needs a
// key, and the innermost one a value, so nested(2, '{', '}') gives {"k":{"k":1}}, while two array
// levels give [[]].
std::string nested(size_t levels, char open, char close, const std::string& inner = "") {
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += open == '{' && inner.empty() ? "1" : inner;
  text.append(levels, close);
  return text;
}

// Deep nesting ends the program once a value is built from it (building, copying, writing and
// freeing such a value recurse per level): it is refused as unreadable before that.
TEST(JsonTest, RefusesNestingPastTheBoundBeforeBuildingAnything) {
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  // The cases at the bound and one past it follow kMaxJsonDepth. The scan refuses on meeting a
  // bracket while 512 are already open, so 512 levels pass and the 513th fails; unclosed arrays
  // therefore stop there too, before the parser could report the missing closers.
  const Case cases[] = {
      {"100,000 arrays", nested(100000, '[', ']'), false},
      {"100,000 objects", nested(100000, '{', '}'), false},
      {"unclosed arrays", std::string(100000, '['), false},
      {"arrays at the bound", nested(kMaxJsonDepth, '[', ']'), true},
      {"objects at the bound", nested(kMaxJsonDepth, '{', '}'), true},
      {"one past the bound", nested(kMaxJsonDepth + 1, '[', ']'), false},
      {"brackets inside strings do not count", "[\"" + std::string(100000, '[') + "\\\"{\"]", true},
      {"escaped quotes keep the string open", "{\"a\":\"\\\"[[[[\"}", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseJson(c.text).has_value(), c.readable) << c.what;
    if (c.readable) {
      EXPECT_NO_THROW(parseJsonOrThrow(c.text)) << c.what;
    } else {
      EXPECT_THROW(parseJsonOrThrow(c.text), Json::parse_error) << c.what;
    }
  }
  try {
    parseJsonOrThrow("\n  " + nested(kMaxJsonDepth + 1, '[', ']'));
    ADD_FAILURE() << "not refused";
  } catch (const Json::parse_error& e) {
    EXPECT_EQ(parserErrorText(e), "parse error at line 2, column 515: syntax error while parsing value - nesting "
                                  "deeper than 512 levels");
  }
}

// Keys run k0, k1 and so on without repeats, so n members hold n - 1 separating commas. The scan
// counts commas, not keys: 10000 members give 9999 and pass, and the 10000th comma, which
// announces member 10001, is refused.
std::string wideObject(size_t members, const std::string& value = "1") {
  std::string text = "{";
  for (size_t i = 0; i < members; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
  return text + "}";
}

// One object of very many members: refused before anything is built, like deep nesting;
// arrays and strings are not members, and a wide object inside an array counts on its own.
TEST(JsonTest, RefusesAnObjectOfMoreMembersThanTheBound) {
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  const std::string commas_in_a_string = "\"" + std::string(20000, ',') + "\"";
  // The side-by-side case shows that a count belongs to one open bracket and goes when it closes:
  // each object stays at 9999 commas, and the comma between them belongs to the array.
  const Case cases[] = {
      {"members at the bound", wideObject(kMaxJsonObjectMembers), true},
      {"one past the bound", wideObject(kMaxJsonObjectMembers + 1), false},
      {"200,000 members", R"({"models":[],"x":)" + wideObject(200000) + "}", false},
      {"commas inside strings", "{\"a\":" + commas_in_a_string + "}", true},
      {"an object of an array of 100,000 numbers", "", true},
      {"wide objects side by side in an array", "[" + wideObject(kMaxJsonObjectMembers) + "," +
                                                     wideObject(kMaxJsonObjectMembers) + "]", true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // An empty text marks the one case whose input is built here: an object holding an array with
    // 99,999 commas, none of which counts because the innermost open bracket is not an object's.
    if (text.empty()) {
      text = "{\"a\":[0";
      for (int i = 1; i < 100000; ++i) text += ",0";
      text += "]}";
    }
    EXPECT_EQ(parseJson(text).has_value(), c.readable) << c.what;
    if (!c.readable) {
      EXPECT_THROW(parseJsonOrThrow(text), Json::parse_error) << c.what;
    }
  }
  try {
    parseJsonOrThrow(wideObject(kMaxJsonObjectMembers + 1));
    ADD_FAILURE() << "not refused";
  } catch (const Json::parse_error& e) {
    EXPECT_NE(parserErrorText(e).find("syntax error while parsing value - object of more than 10000 members"),
              std::string::npos)
        << parserErrorText(e);
  }
}

// Members are appended, not searched for: a key given twice keeps its first place and takes the
// later value, in small objects and in large ones alike, as the library's own parser does.
TEST(JsonTest, BuildsObjectsInOrderWithTheLaterOfTwinKeys) {
  // The two sizes fall on either side of kIndexFrom (32), so the repeated k1 is found once by
  // walking the members and once through the hash index.
  for (const size_t members : {size_t{3}, size_t{5000}}) {
    std::string text = wideObject(members);
    // Inserted just before the closing brace. With 3 members the result is k0, k1, k2, z: k1 is
    // overwritten in second place and only z is new, hence members + 1 below.
    text.insert(text.size() - 1, R"(,"k1":"again","z":{"inner":[true,null,1.5,-2,"텍스트"]})");
    const auto ours = parseJson(text);
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, Json::parse(text)) << members;
    EXPECT_EQ(dumpJson(*ours), dumpJson(Json::parse(text))) << "the same order";
    EXPECT_EQ((*ours)["k1"], "again");
    EXPECT_EQ(ours->size(), members + 1);
  }
  // 1e309 is valid JSON syntax but overflows a double. The builder's parse_error is a template
  // that rethrows the exception by its own type, so out_of_range arrives as such and not as
  // parse_error.
  EXPECT_THROW(parseJsonOrThrow("[1e309]"), Json::out_of_range) << "the library's own failures pass on";
}

TEST(JsonTest, DumpsCompactUtf8InInsertionOrder) {
  Json j;
  j["zeta"] = 1;
  j["alpha"] = "학생";
  j["mid"] = Json::array({true, nullptr});
  EXPECT_EQ(dumpJson(j), R"({"zeta":1,"alpha":"학생","mid":[true,null]})");

  Json broken;
  // The byte 0xff never occurs in UTF-8. The library's default error handler would throw on it;
  // the replace handler writes U+FFFD, the bytes EF BF BD expected below.
  broken["text"] = std::string("ok\xff");
  std::string out;
  EXPECT_NO_THROW(out = dumpJson(broken));
  EXPECT_EQ(out, "{\"text\":\"ok\xEF\xBF\xBD\"}");
}

TEST(JsonTest, AppendedStringsMatchTheLibrarysOwnWriting) {
  const std::string cases[] = {
      "", "김철수", "quote \" and \\ backslash", "line\nfeed\ttab\rreturn\bback\fform",
      std::string("nul\0inside", 10), "\x01\x1f\x7f", "/slash", "이름\"\n끝",
      "bad \xff byte", "cut \xea\xb9", "\xc0\xaf overlong", "emoji 😀 ok"};
  for (const std::string& text : cases) {
    // Starting from a non-empty buffer shows that the function appends and leaves what is already
    // there.
    std::string out = "[";
    appendJsonString(out, text);
    EXPECT_EQ(out, "[" + dumpJson(Json(text))) << text;
  }
}

TEST(JsonTest, ParserErrorTextKeepsNeitherPrefixNorInput) {
  const std::string secret = "{\"name\":\"김철수\" 010-1234-5678";
  try {
    // Calls the library directly, so the message being trimmed is the library's own, prefix
    // included.
    const Json parsed = Json::parse(secret);
    FAIL() << "parsed as " << parsed.dump();
  } catch (const Json::parse_error& e) {
    const std::string text = parserErrorText(e);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    EXPECT_EQ(text.find("김철수"), std::string::npos) << text;
    EXPECT_EQ(text.find("010"), std::string::npos) << text;
    // The trimming must still leave the useful part, the description that follows the prefix.
    EXPECT_NE(text.find("parse error"), std::string::npos) << text;
  }
}

TEST(JsonTest, FieldReadersFallBackInsteadOfThrowing) {
  const Json obj = *parseJson(R"({"s":"text","i":42,"neg":-7,"f":3.9,"b":true,"null":null,"si":"5","arr":[1]})");
  EXPECT_EQ(jsonString(obj, "s"), "text");
  EXPECT_EQ(jsonString(obj, "i", "fb"), "fb");
  EXPECT_EQ(jsonString(obj, "null", "fb"), "fb");
  EXPECT_EQ(jsonString(obj, "missing"), "");

  EXPECT_EQ(jsonInt(obj, "i"), 42);
  EXPECT_EQ(jsonInt(obj, "neg"), -7);
  // A float is cut toward zero, not rounded, so 3.9 reads as 3. The string "5" and the boolean
  // below are not converted and give the fallback.
  EXPECT_EQ(jsonInt(obj, "f"), 3);
  EXPECT_EQ(jsonInt(obj, "si", -1), -1);
  EXPECT_EQ(jsonInt(obj, "b", -1), -1);
  EXPECT_EQ(jsonInt(obj, "missing", 9), 9);

  EXPECT_TRUE(jsonBool(obj, "b"));
  EXPECT_FALSE(jsonBool(obj, "i"));
  EXPECT_TRUE(jsonBool(obj, "s", true));
  EXPECT_TRUE(jsonBool(obj, "missing", true));

  // A root that is not an object counts as having no fields, so callers need not check the type of
  // a reply first.
  for (const Json& not_object : {Json(), Json::array({1}), Json("s"), Json(1)}) {
    EXPECT_EQ(jsonString(not_object, "s", "fb"), "fb");
    EXPECT_EQ(jsonInt(not_object, "i", 5), 5);
    EXPECT_TRUE(jsonBool(not_object, "b", true));
  }
}

// A strict field keeps its value when absent or null, takes a value of its type, and refuses
// any other type without touching the value.
TEST(JsonTest, StrictFieldReadersRefuseOtherTypes) {
  const Json obj = *parseJson(R"({"s":"text","b":true,"null":null,"i":1,"arr":[]})");
  struct Case {
    const char* key;
    bool text_ok;
    std::string text;
    bool bool_ok;
    bool flag;
  };
  // Both readers run on the same key, so each row pairs a text result with a flag result. For "b"
  // the text reader refuses and leaves "kept", while the bool reader succeeds and sets the flag.
  const Case cases[] = {
      {"s", true, "text", false, false},     {"b", false, "kept", true, true},   {"null", true, "kept", true, false},
      {"missing", true, "kept", true, false}, {"i", false, "kept", false, false}, {"arr", false, "kept", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Set afresh for each case, so that a value left by an earlier key cannot pass for an
    // untouched one.
    std::string text = "kept";
    bool flag = false;
    EXPECT_EQ(readTextField(obj, c.key, text), c.text_ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(readBoolField(obj, c.key, flag), c.bool_ok);
    EXPECT_EQ(flag, c.flag);
  }
}

}  // namespace
}  // namespace kestrowan::base
