/*
 * Checks the record macros from outside, through JSON text and TypeScript text. Small structs are
 * declared with KESTROWAN_RECORD, and the reading tests run tables of cases: each text is parsed,
 * read into a struct and written again, so one comparison shows both the values read and the
 * defaults left in place. A case that must fail expects the word "refused". The description tests
 * ask typeScriptOf for a type and look into the collector it filled.
 */
#include "base/record.h"

#include <gtest/gtest.h>

namespace kestrowan::base {
namespace {

// The nested record of the tests below, held in optionals and lists.
struct Item {
  std::string text;
  bool done = false;
};
KESTROWAN_RECORD(Item, text, done)

struct Sample {
  std::string title;
  int64_t count = 0;
  std::string note;                 // left out when empty
  std::vector<std::string> pages;   // null when empty
  std::optional<Item> first;        // null when absent
  std::optional<Item> last;         // left out when absent
  std::vector<Item> items;
  std::map<std::string, int> tally;
};
// Covers the three rules; first and last share one type, so only their rules make the difference
// between null and no key.
KESTROWAN_RECORD(Sample, title, count, (note, omitted), (pages, null), first, (last, omitted), items, tally)

namespace other {
// Has the same bare name as the Item above but is another type, so both ask for the interface name
// "Item".
struct Item {
  int n = 0;
};
KESTROWAN_RECORD(Item, n)
}  // namespace other

// Brings both Items into one description; used only to provoke the clash of names.
struct Pair {
  std::optional<Item> a;
  std::optional<other::Item> b;
};
KESTROWAN_RECORD(Pair, a, b)

TEST(Record, WritesEveryRuleOfAnEmptyValue) {
  // Every field has a value, so no rule for emptiness applies and all eight keys appear.
  Sample filled{"제목", 3, "메모", {"p1"}, Item{"a", true}, Item{"b", false}, {Item{"c", true}}, {{"x", 1}}};
  EXPECT_EQ(dumpJson(Json(filled)),
            R"({"title":"제목","count":3,"note":"메모","pages":["p1"],"first":{"text":"a","done":true},)"
            R"("last":{"text":"b","done":false},"items":[{"text":"c","done":true}],"tally":{"x":1}})");
  // note and last are gone, pages and first are null, while the empty title, items and tally are
  // written as they are.
  EXPECT_EQ(dumpJson(Json(Sample{})), R"({"title":"","count":0,"pages":null,"first":null,"items":[],"tally":{}})");
}

// One row of a reading table; the name is printed when the comparison fails.
struct ReadCase {
  const char* name;
  const char* json;
  const char* written;  // the record read and written again, or "refused"
};

TEST(Record, ReadsStrictlyFromTheDefault) {
  // Reading {"title":null} gives the same text as an empty Sample. The last case puts its wrong
  // value inside a list, to show that nested records are read just as strictly.
  const ReadCase cases[] = {
      {"round_trip", R"({"title":"t","count":2,"note":"n","items":[{"text":"c","done":true}]})",
       R"({"title":"t","count":2,"note":"n","pages":null,"first":null,"items":[{"text":"c","done":true}],"tally":{}})"},
      {"null_and_absent_keep_the_default", R"({"title":null})",
       R"({"title":"","count":0,"pages":null,"first":null,"items":[],"tally":{}})"},
      {"whole_float_is_a_count", R"({"count":4.0})",
       R"({"title":"","count":4,"pages":null,"first":null,"items":[],"tally":{}})"},
      {"fraction_for_a_count", R"({"count":4.5})", "refused"},
      {"text_for_a_count", R"({"count":"4"})", "refused"},
      {"number_for_text", R"({"title":4})", "refused"},
      {"number_for_a_flag", R"({"items":[{"done":1}]})", "refused"},
  };
  for (const auto& c : cases) {
    std::string written;
    try {
      // Catches the library's base exception, so an error from get and one from readValue both
      // count as refused; an exception of another kind fails the test.
      written = dumpJson(Json(parseJsonOrThrow(c.json).get<Sample>()));
    } catch (const Json::exception&) {
      written = "refused";
    }
    EXPECT_EQ(written, c.written) << c.name;
  }
}

TEST(Record, DescribesItsKeysForThePage) {
  TypeScriptTypes types;
  // This call also fills the collector: describing Sample registers Item on the way.
  EXPECT_EQ(typeScriptOf<std::vector<Sample>>(types), "Sample[]");
  // note and last have a question mark and no null, pages and first the reverse, matching what the
  // writing test expects.
  EXPECT_EQ(types.interfaces().at("Sample"),
            "{\n  title: string;\n  count: number;\n  note?: string;\n  pages: string[] | null;\n  first: Item | null;\n"
            "  last?: Item;\n  items: Item[];\n  tally: Record<string, number>;\n}");
  EXPECT_EQ(types.interfaces().at("Item"), "{\n  text: string;\n  done: boolean;\n}");
  // Two records of one name would give the page one interface for both.
  TypeScriptTypes clash;
  // Field a registers "Item" for the first type; field b then brings another type under that name,
  // and record throws.
  EXPECT_THROW(typeScriptOf<Pair>(clash), std::logic_error);
}

// One signed and one unsigned 64-bit field and a narrower one, so each range has its own limits to
// test.
struct Numbers {
  int64_t id = 0;
  uint64_t size = 0;
  int32_t small = 0;
};
KESTROWAN_RECORD(Numbers, id, size, small)

// Whole numbers read as the binder's argument decoder reads them: integers exactly, within the
// field's range; a float only without a fraction and inside the range.
TEST(Record, ReadsWholeNumbersExactlyWithinTheirRange) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would change it. 2147483648 is one past the largest int32_t. As a float, 2^63 is refused but
  // -2^63 is accepted, being exactly the smallest int64_t.
  const ReadCase cases[] = {
      {"past_two_to_the_53", R"({"id":9007199254740993})", R"({"id":9007199254740993,"size":0,"small":0})"},
      {"int64_max", R"({"id":9223372036854775807})", R"({"id":9223372036854775807,"size":0,"small":0})"},
      {"int64_min", R"({"id":-9223372036854775808})", R"({"id":-9223372036854775808,"size":0,"small":0})"},
      {"two_to_the_63_into_int64", R"({"id":9223372036854775808})", "refused"},
      {"uint64_max", R"({"size":18446744073709551615})", R"({"id":0,"size":18446744073709551615,"small":0})"},
      {"negative_into_unsigned", R"({"size":-1})", "refused"},
      {"past_int32", R"({"small":2147483648})", "refused"},
      {"below_int32", R"({"small":-2147483649})", "refused"},
      {"fraction", R"({"id":1.5})", "refused"},
      {"whole_float", R"({"id":3.0})", R"({"id":3,"size":0,"small":0})"},
      {"float_two_to_the_63", R"({"id":9223372036854775808.0})", "refused"},
      {"float_int64_min", R"({"id":-9223372036854775808.0})", R"({"id":-9223372036854775808,"size":0,"small":0})"},
      {"negative_float_into_unsigned", R"({"size":-1.0})", "refused"},
      {"flag_for_a_number", R"({"id":true})", "refused"},
  };
  for (const auto& c : cases) {
    std::string written;
    try {
      written = dumpJson(Json(parseJsonOrThrow(c.json).get<Numbers>()));
    } catch (const Json::exception&) {
      written = "refused";
    }
    EXPECT_EQ(written, c.written) << c.name;
  }
}

// Puts whole numbers inside a list, an optional and a map, where readValue has to call itself.
struct Lists {
  std::vector<int64_t> ids;
  std::optional<int64_t> maybe;
  std::vector<Item> items;
  std::map<std::string, int64_t> tally;
};
KESTROWAN_RECORD(Lists, ids, maybe, items, tally)

// A record is read only from an object, and the elements of its lists, optionals and maps are
// read by the same checks as its fields.
TEST(Record, ReadsOnlyObjectsAndChecksEveryElement) {
  // No field has a rule, so the default record writes all four keys.
  const char* empty = R"({"ids":[],"maybe":null,"items":[],"tally":{}})";
  // The library's own conversion of a list would cut 1.7 down to 1; these cases hold readValue to
  // refusing it at every depth.
  const ReadCase cases[] = {
      {"whole_elements", R"({"ids":[1,9007199254740993],"maybe":2,"tally":{"a":3.0}})",
       R"({"ids":[1,9007199254740993],"maybe":2,"items":[],"tally":{"a":3}})"},
      {"fraction_in_a_list", R"({"ids":[1.7]})", "refused"},
      {"fraction_in_an_optional", R"({"maybe":1.7})", "refused"},
      {"fraction_in_a_map", R"({"tally":{"a":1.5}})", "refused"},
      {"text_for_a_list", R"({"ids":"1"})", "refused"},
      {"list_for_a_map", R"({"tally":[1]})", "refused"},
      {"text_for_a_record_in_a_list", R"({"items":["oops",5]})", "refused"},
      {"list_for_the_record", R"(["oops",5])", "refused"},
      {"number_for_the_record", "5", "refused"},
      {"empty_object", "{}", empty},
  };
  for (const auto& c : cases) {
    std::string written;
    try {
      // A top-level list or number gets as far as from_json, where readRecord refuses whatever is
      // not an object.
      written = dumpJson(Json(parseJsonOrThrow(c.json).get<Lists>()));
    } catch (const Json::exception&) {
      written = "refused";
    }
    EXPECT_EQ(written, c.written) << c.name;
  }
  // A list of records given things that are not records.
  EXPECT_THROW(parseJsonOrThrow(R"(["oops",5])").get<std::vector<Item>>(), Json::exception);
}

}  // namespace
}  // namespace kestrowan::base
