/*
 * Checks how a Binder turns an operation name and a JSON argument array into a typed C++ call and
 * its outcome. The table of cases shares one parameterised test: a fixture binds a small service,
 * invoke gets the name and argument text, and the ok flag and the dumped result or error text are
 * compared exactly. The tests after it cover what a single call cannot show, such as whether a
 * refused call ran, how a second bind of a name ends, and which types and owner are recorded for
 * an operation.
 */
#include "core/binder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/op_error.h"

namespace kestrowan::core {
namespace {

struct Note {
  std::string title;
  int count = 0;
};
// Title is read with at() and count with value() and a default of 0, so a record may leave out
// count but not title.
void from_json(const base::Json& j, Note& n) {
  n.title = j.at("title").get<std::string>();
  n.count = j.value("count", 0);
}
// The round-trip case compares dumped text, which has title before count, the order written here.
void to_json(base::Json& j, const Note& n) { j = base::Json{{"title", n.title}, {"count", n.count}}; }

class Service {
 public:
  // Puts every decoded argument into the result, so one string shows that each landed in its place
  // with its type: "a", 2, true gives a|2|t.
  std::string Join(const std::string& a, int b, bool c) { return a + "|" + std::to_string(b) + "|" + (c ? "t" : "f"); }
  int Sum(std::vector<int> xs) {
    int s = 0;
    for (int x : xs) s += x;
    return s;
  }
  // Raises count so that the answer differs from the input: a record sent with 1 must come back
  // with 2, which a mere copy of the arguments would not give.
  Note Echo(Note n) {
    ++n.count;
    return n;
  }
  // Returns nothing, so the counter is the only sign that the call ran.
  void Touch() { ++touched; }
  double Half(double x) const { return x / 2; }
  std::string Fail() { throw OpError("로컬 DB가 초기화되지 않았습니다"); }
  // Not an OpError, so its text must stay out of the answer: the caller sees only "Crash failed
  // unexpectedly", while Fail's text arrives word for word.
  std::string Crash() { throw std::runtime_error("secret internals"); }
  std::map<std::string, long long> Keys(std::map<std::string, long long> m) { return m; }
  // Answers in text so that a 64-bit value is compared digit by digit instead of as a JSON number.
  std::string Wide(int64_t x) { return std::to_string(x); }
  int touched = 0;
};

struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* op;
  const char* args;
  bool ok;
  const char* expected;  // JSON result when ok, error text otherwise
};

class BinderTest : public ::testing::TestWithParam<Case> {
 protected:
  BinderTest() {
    binder.bind("Join", &Service::Join, &service);
    binder.bind("Sum", &Service::Sum, &service);
    binder.bind("Echo", &Service::Echo, &service);
    binder.bind("Touch", &Service::Touch, &service);
    // The const pointer exercises binding a const method to an object that may not be changed.
    binder.bind("Half", &Service::Half, static_cast<const Service*>(&service));
    binder.bind("Fail", &Service::Fail, &service);
    binder.bind("Crash", &Service::Crash, &service);
    binder.bind("Keys", &Service::Keys, &service);
    binder.bind("Wide", &Service::Wide, &service);
  }
  // Declared before the binder, so it is destroyed after it and the bound address stays valid for
  // the binder's whole life.
  Service service;
  Binder binder;
};

TEST_P(BinderTest, FollowsTheFrameRules) {
  const Case& c = GetParam();
  const auto out = binder.invoke(c.op, c.args);
  // The error text is printed on a mismatch, so a call refused by surprise shows its reason.
  EXPECT_EQ(out.ok, c.ok) << out.error;
  if (c.ok) {
    // Compared as JSON text, so quotes and key order count: a string result is expected with its
    // quotes, as in "a|2|t".
    EXPECT_EQ(base::dumpJson(out.result), c.expected);
  } else {
    EXPECT_EQ(out.error, c.expected);
  }
}

// Arguments are numbered from 1 in error texts but list elements from 0, so the "x" in [[1, "x"]]
// is reported as argument 1[1]. Whole numbers are judged by value, not spelling: 3.0 passes as 3,
// 2.5 is refused, and 9999999999 is whole but beyond a 32-bit int. The 64-bit range is lopsided,
// so -2^63 is accepted while 2^63 is not.
INSTANTIATE_TEST_SUITE_P(
    Frame, BinderTest,
    ::testing::Values(
        Case{"decodes_by_position", "Join", R"(["a", 2, true])", true, R"("a|2|t")"},
        Case{"null_gives_zero_values", "Join", R"([null, null, null])", true, R"("|0|f")"},
        Case{"whole_float_is_an_integer", "Join", R"(["a", 3.0, false])", true, R"("a|3|f")"},
        Case{"too_few_arguments", "Join", R"(["a", 2])", false, "Join: expected 3 argument(s), got 2"},
        Case{"too_many_arguments", "Join", R"(["a", 2, true, 4])", false, "Join: expected 3 argument(s), got 4"},
        Case{"text_for_a_number", "Join", R"(["a", "2", true])", false, "Join: argument 2 must be a whole number"},
        Case{"number_for_a_bool", "Join", R"(["a", 2, 1])", false, "Join: argument 3 must be true or false"},
        Case{"fraction_for_an_integer", "Join", R"(["a", 2.5, true])", false, "Join: argument 2 must be a whole number"},
        Case{"integer_out_of_range", "Join", R"(["a", 9999999999, true])", false, "Join: argument 2 is out of range"},
        // 2^63 written as a fraction-free float lies one past the widest integer.
        Case{"float_at_the_wide_bound", "Wide", R"([9.2233720368547758e18])", false, "Wide: argument 1 is out of range"},
        Case{"float_past_the_wide_bound", "Wide", R"([1e19])", false, "Wide: argument 1 is out of range"},
        Case{"float_at_the_wide_minimum", "Wide", R"([-9.2233720368547758e18])", true, R"("-9223372036854775808")"},
        Case{"number_for_text", "Join", R"([5, 2, true])", false, "Join: argument 1 must be text"},
        Case{"list_elements_checked", "Sum", R"([[1, "x"]])", false, "Sum: argument 1[1] must be a whole number"},
        Case{"list", "Sum", R"([[1, 2, 3]])", true, "6"},
        Case{"null_list_is_empty", "Sum", R"([null])", true, "0"},
        Case{"record_round_trip", "Echo", R"([{"title": "메모", "count": 1}])", true, R"({"title":"메모","count":2})"},
        Case{"record_must_be_object", "Echo", R"(["x"])", false, "Echo: argument 1 must be an object"},
        Case{"map_keeps_keys", "Keys", R"([{"b": 1, "a": 2}])", true, R"({"a":2,"b":1})"},
        Case{"no_result_is_null", "Touch", "[]", true, "null"},
        Case{"empty_body_means_no_arguments", "Touch", "", true, "null"},
        Case{"const_method", "Half", "[3]", true, "1.5"},
        Case{"arguments_not_an_array", "Touch", R"({"a":1})", false, "Touch: the arguments must be a JSON array"},
        Case{"arguments_not_json", "Touch", "[1,", false, "Touch: the arguments must be a JSON array"},
        Case{"unknown_operation", "Nope", "[]", false, "unknown operation: Nope"},
        Case{"returned_error_text_exactly", "Fail", "[]", false, "로컬 DB가 초기화되지 않았습니다"},
        Case{"unexpected_fault_names_the_operation", "Crash", "[]", false, "Crash failed unexpectedly"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(BinderRules, RejectedCallDoesNotRunTheOperation) {
  Service service;
  Binder binder;
  binder.bind("Touch", &Service::Touch, &service);
  EXPECT_FALSE(binder.invoke("Touch", "[1]").ok);
  // Checked between the two calls: a count of 1 at the end alone would not tell which of them ran.
  EXPECT_EQ(service.touched, 0);
  EXPECT_TRUE(binder.invoke("Touch", "[]").ok);
  EXPECT_EQ(service.touched, 1);
}

// A call body nested 100,000 levels deep is an ordinary unreadable argument list, and the
// operation does not run.
TEST(BinderRules, DeeplyNestedArgumentsAreUnreadable) {
  Service service;
  Binder binder;
  binder.bind("Touch", &Service::Touch, &service);
  // The brackets balance, so the text is well-formed JSON and depth is the only ground for
  // refusing it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const auto refused = binder.invoke("Touch", deep);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Touch: the arguments must be a JSON array");
  EXPECT_EQ(service.touched, 0);
  // At the bound the list is read; here it only has one argument too many.
  const std::string at_bound = std::string(base::kMaxJsonDepth, '[') + std::string(base::kMaxJsonDepth, ']');
  const auto read = binder.invoke("Touch", at_bound);
  EXPECT_FALSE(read.ok);
  // Touch takes no arguments, so this call fails too. The error must be a different one, which
  // shows that the text was parsed and the bound itself is still allowed.
  EXPECT_EQ(read.error.find("must be a JSON array"), std::string::npos) << read.error;
  EXPECT_EQ(service.touched, 0);
}

// An operation that writes its result as JSON text hands it on untouched, and is described
// as the type it declares.
TEST(BinderRules, WrittenTextIsHandedOnAsItStands) {
  Binder binder;
  // The template arguments name the result type first, then the argument types.
  binder.bindFn<base::JsonText, int>("Listed", [](int n) {
    if (n < 0) throw OpError("음수");
    // The two spaces after the comma are deliberate: parsing and dumping the text again would lose
    // them, and the comparison with result_text below would fail.
    return base::JsonText{"[" + std::to_string(n) + ",  \"가\"]"};
  });
  // JsonText alone says nothing about the content, so the type is declared separately. It only
  // affects the recorded shape: an optional list of int is described as number[] | null.
  binder.describeResult<std::optional<std::vector<int>>>("Listed");
  const auto out = binder.invoke("Listed", "[7]");
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.result_text, R"([7,  "가"])");
  // The text travels in result_text alone; result stays null, so a reader has to look at the right
  // one of the two.
  EXPECT_TRUE(out.result.is_null());
  const auto failed = binder.invoke("Listed", "[-1]");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "음수");
  EXPECT_TRUE(failed.result_text.empty());
  base::TypeScriptTypes types;
  EXPECT_EQ(binder.shapes().at("Listed").result(types), "number[] | null");
}

TEST(BinderRules, ListsBoundNames) {
  Service service;
  Binder binder;
  binder.bind("Touch", &Service::Touch, &service);
  binder.bindFn<int, int>("Twice", [](int x) { return 2 * x; });
  EXPECT_EQ(binder.operationNames(), (std::vector<std::string>{"Touch", "Twice"}));
  EXPECT_EQ(base::dumpJson(binder.invoke("Twice", "[21]").result), "42");
}

// A start-up that binds a name twice fails there, whichever way each bind came, and the first
// handler still answers.
TEST(BinderRules, SecondBindOfANameThrows) {
  Service service;
  Binder binder;
  binder.bind("Touch", &Service::Touch, &service);
  EXPECT_THROW(binder.bind("Touch", &Service::Touch, &service), DuplicateOperation);
  EXPECT_THROW(binder.bindFn<int>("Touch", [] { return 1; }), DuplicateOperation);
  EXPECT_TRUE(binder.invoke("Touch", "[]").ok);
  // The count tells the handlers apart: the rejected lambda would also have answered ok, but
  // without touching the service.
  EXPECT_EQ(service.touched, 1);
}

TEST(BinderRules, KeepsEachOperationsTypesAndOwner) {
  Service service;
  Binder binder;
  binder.bind("Join", &Service::Join, &service);
  binder.bind("Echo", &Service::Echo, &service);
  binder.bind("Touch", &Service::Touch, &service);
  binder.bind("Keys", &Service::Keys, &service);
  // The optional sits inside the list, so null is allowed per element. The description needs
  // parentheses, (number | null)[], since number | null[] would mean something else.
  binder.bindFn<std::vector<std::string>, std::vector<std::optional<int>>>("Maybe", [](std::vector<std::optional<int>>) {
    return std::vector<std::string>();
  });
  base::TypeScriptTypes types;
  // Writes an operation as a signature. A comma follows every argument, the last one too, which is
  // why the expected texts end in ",)" unless there are no arguments.
  const auto described = [&](const std::string& name) {
    const OperationShape& shape = binder.shapes().at(name);
    std::string out = "(";
    for (const auto& argument : shape.arguments) out += argument(types) + ",";
    return out + ") => " + shape.result(types);
  };
  EXPECT_EQ(described("Join"), "(string,number,boolean,) => string");
  EXPECT_EQ(described("Touch"), "() => void");
  EXPECT_EQ(described("Keys"), "(Record<string, number>,) => Record<string, number>");
  EXPECT_EQ(described("Maybe"), "((number | null)[],) => string[]");
  // A record described by nothing is of no known shape yet.
  EXPECT_EQ(described("Echo"), "(unknown,) => unknown");
  // No bind call above passes an owner; it comes from the folder of the source file that makes the
  // call, here core.
  EXPECT_EQ(binder.shapes().at("Join").owner, "core");
}

// Only the folder directly above the file counts, so an absolute and a relative path give the same
// owner, and a bare file name gives an empty one.
TEST(BinderRules, OwnerIsTheFolderOfTheBindingFile) {
  EXPECT_EQ(ownerOfSource("/work/src/records/bindings.cpp"), "records");
  EXPECT_EQ(ownerOfSource("records/bindings.cpp"), "records");
  EXPECT_EQ(ownerOfSource("bindings.cpp"), "");
}

}  // namespace
}  // namespace kestrowan::core
