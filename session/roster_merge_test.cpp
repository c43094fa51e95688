#include "session/roster_merge.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrowan::session {
namespace {

// A student by id and name; the name stands for its whole state.
base::Json student(const std::string& id, const std::string& name) {
  return canonicalStudent(base::Json{{"name", name}, {"grade", 3}, {"class_num", 2}}, id);
}
// "a" is a student a in its first state, "a2" the same student edited.
RosterById roster(std::initializer_list<const char*> entries) {
  RosterById out;
  for (const std::string entry : entries) out[entry.substr(0, 1)] = student(entry.substr(0, 1), entry);
  return out;
}
std::string names(const RosterById& r) {
  std::string out;
  for (const auto& [id, s] : r) out += (out.empty() ? "" : " ") + s["name"].get<std::string>();
  return out;
}

TEST(RosterMerge, EachIdTakesThisPcsChangeElseTheServers) {
  struct Case {
    const char* what;
    RosterById here;
    RosterById server;
    std::optional<RosterById> agreed;
    const char* expected;
  };
  const Case cases[] = {
      {"added here while the server was away", roster({"a", "b"}), roster({"a"}), roster({"a"}), "a b"},
      {"added on the other PC", roster({"a"}), roster({"a", "c"}), roster({"a"}), "a c"},
      {"each PC added one", roster({"a", "b"}), roster({"a", "c"}), roster({"a"}), "a b c"},
      {"deleted here", roster({"a"}), roster({"a", "b"}), roster({"a", "b"}), "a"},
      {"deleted on the other PC", roster({"a", "b"}), roster({"a"}), roster({"a", "b"}), "a"},
      {"edited here", roster({"a2"}), roster({"a"}), roster({"a"}), "a2"},
      {"edited on the other PC", roster({"a"}), roster({"a3"}), roster({"a"}), "a3"},
      {"edited on both: this PC's", roster({"a2"}), roster({"a3"}), roster({"a"}), "a2"},
      {"deleted here, edited there: the edit", roster({}), roster({"a3"}), roster({"a"}), "a3"},
      {"edited here, deleted there: the edit", roster({"a2", "b"}), roster({"b"}), roster({"a", "b"}), "a2 b"},
      {"deleted on both", roster({"b"}), roster({"b"}), roster({"a", "b"}), "b"},
      {"no agreed copy: the union, this PC's where both", roster({"a2", "b"}), roster({"a3", "c"}), std::nullopt,
       "a2 b c"},
      {"an empty server copy removes nothing", roster({"a", "b"}), roster({}), roster({"a", "b"}), "a b"},
      {"an empty roster here takes the copy", roster({}), roster({"a", "b"}), std::nullopt, "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(mergeRosters(c.here, c.server, c.agreed)), c.expected) << c.what;
  }
}

TEST(RosterMerge, TwoPcsConvergeOnceEachHasExchanged) {
  // PC1 adds b and deletes x, PC2 adds c and edits a; each exchange is read, merge, send.
  RosterById server = roster({"a", "x"});
  RosterById pc1 = roster({"a", "b"});
  RosterById pc2 = roster({"a4", "c", "x"});
  std::optional<RosterById> agreed1 = roster({"a", "x"});
  std::optional<RosterById> agreed2 = roster({"a", "x"});
  const auto exchange = [&](RosterById& here, std::optional<RosterById>& agreed) {
    here = mergeRosters(here, server, agreed);
    server = here;
    agreed = here;
  };
  exchange(pc1, agreed1);
  exchange(pc2, agreed2);
  exchange(pc1, agreed1);
  EXPECT_EQ(names(pc1), "a4 b c");
  EXPECT_EQ(names(pc2), "a4 b c");
  EXPECT_EQ(names(server), "a4 b c");
}

TEST(RosterMerge, ACopyReadBackHoldsTheSendOnlyWithEveryObjectAndNoneItLeftOut) {
  const RosterById sent = roster({"a", "b"});
  EXPECT_TRUE(holdsSent(roster({"a", "b"}), sent, roster({"a", "x"})));
  EXPECT_TRUE(holdsSent(roster({"a", "b", "c"}), sent, roster({"a"})));  // another PC added c after it
  EXPECT_FALSE(holdsSent(roster({"a"}), sent, roster({"a"})));           // b was overwritten
  EXPECT_FALSE(holdsSent(roster({"a3", "b"}), sent, roster({"a"})));
  EXPECT_FALSE(holdsSent(roster({"a", "b", "x"}), sent, roster({"a", "x"})));  // the deletion of x undone
}

TEST(RosterMerge, CopyObjectsAreReadByThePullsRulesAndLocalIdsNeverRepeat) {
  LocalIds ids;
  const auto got = rosterFromUsers(
      base::Json::parse(R"([{"id":"a","grade":2.9,"number":"5","parent_phone":" 010-1 ","is_active":0},
                            {"name":"무아이디"},{"id":7},{"id":"a","name":"나중"}])"),
      ids);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got.at("a")["name"], "나중");
  const base::Json first = canonicalStudent(
      base::Json::parse(R"({"grade":2.9,"number":"5","parent_phone":" 010-1 ","is_active":0})"), "a");
  EXPECT_EQ(first["grade"], 2);
  EXPECT_EQ(first["number"], 0);
  EXPECT_EQ(first["parent_phone"], "010-1");
  EXPECT_EQ(first["is_active"], false);
  std::set<std::string> made;
  for (int i = 0; i < 1000; ++i) made.insert(ids.next());
  EXPECT_EQ(made.size(), 1000u);
  EXPECT_EQ(made.begin()->rfind("local_", 0), 0u);
}

}  // namespace
}  // namespace kestrowan::session
