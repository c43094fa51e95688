#include "session/roster_merge.h"

#include <gtest/gtest.h>

#include <random>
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

// One PC's exchange with a copy: its changes since `kept`, joined with the copy.
RosterState exchanged(const RosterState& kept, const RosterById& here, const std::string& pc, const RosterState& copy) {
  return joinRosters(withLocalChanges(kept, here, pc, "2026-03-02T08:30:00+09:00"), copy);
}

TEST(RosterMerge, ChangesOfEachPcMeetInTheJoin) {
  // Both PCs started from {a, b} as agreed; PC1 changes its roster to `here`, PC2 holds `there`.
  const RosterState agreed{roster({"a", "b"}), {}, {}};
  struct Case {
    const char* what;
    RosterById here;
    RosterById there;
    const char* expected;
  };
  const Case cases[] = {
      {"added on each PC", roster({"a", "b", "c"}), roster({"a", "b", "d"}), "a b c d"},
      {"deleted here", roster({"a"}), roster({"a", "b"}), "a"},
      {"deleted there", roster({"a", "b"}), roster({"a"}), "a"},
      {"a whole class deleted here, one added there", roster({}), roster({"a", "b", "d"}), "d"},
      {"edited here", roster({"a2", "b"}), roster({"a", "b"}), "a2 b"},
      {"edited there", roster({"a", "b"}), roster({"a3", "b"}), "a3 b"},
      {"deleted here, edited there: the removal", roster({"b"}), roster({"a3", "b"}), "b"},
      {"deleted on both", roster({"b"}), roster({"b"}), "b"},
  };
  for (const Case& c : cases) {
    const RosterState pc1 = withLocalChanges(agreed, c.here, "pc1", "t1");
    const RosterState pc2 = withLocalChanges(agreed, c.there, "pc2", "t2");
    EXPECT_EQ(names(joinRosters(pc1, pc2).users), c.expected) << c.what;
    EXPECT_EQ(joinRosters(pc1, pc2), joinRosters(pc2, pc1)) << c.what;
  }
}

TEST(RosterMerge, OnlyAListedRemovalDeletes) {
  const RosterState kept{roster({"a", "b"}), {}, {}};
  // A copy overwritten by a stale send lacks b without removing it: b goes again.
  EXPECT_EQ(names(exchanged(kept, roster({"a", "b"}), "pc1", RosterState{roster({"a"}), {}, {}}).users), "a b");
  // An empty copy removes nothing; one whose users are empty but list the removals deletes them.
  EXPECT_EQ(names(exchanged(kept, roster({"a", "b"}), "pc1", RosterState{}).users), "a b");
  const RosterState cleared{{}, {}, {{"a", {"t", 0}}, {"b", {"t", 0}}}};
  const RosterState after = exchanged(kept, roster({"a", "b"}), "pc1", cleared);
  EXPECT_TRUE(after.users.empty());
  EXPECT_EQ(after, cleared);
}

TEST(RosterMerge, AnEditOverAStaleCopyKeepsItsNewerVersion) {
  RosterState kept{roster({"a"}), {}, {}};
  const RosterState mine = exchanged(kept, roster({"a2"}), "pc1", kept);
  ASSERT_EQ(mine.versions.at("a"), (StudentVersion{0, 1, "pc1"}));
  // The other PC's send, made from the copy before this edit, lands after it.
  EXPECT_EQ(names(exchanged(mine, roster({"a2"}), "pc1", kept).users), "a2");
  // Two PCs edit the same student from one version: the same one wins on both.
  const RosterState theirs = exchanged(kept, roster({"a3"}), "pc2", kept);
  EXPECT_EQ(names(joinRosters(mine, theirs).users), "a3");
  EXPECT_EQ(joinRosters(mine, theirs), joinRosters(theirs, mine));
  // The next edit on the losing PC is one past what it has seen, and wins.
  const RosterState joined = joinRosters(mine, theirs);
  EXPECT_EQ(names(exchanged(joined, roster({"a4"}), "pc1", theirs).users), "a4");
}

TEST(RosterMerge, AStudentPutBackAfterItsRemovalOutlivesItButNotAnEditMadeBefore) {
  const RosterState kept{roster({"a", "b"}), {}, {}};
  const RosterState removed = withLocalChanges(kept, roster({"b"}), "pc1", "t1");
  // The other PC edited a without knowing of the removal: the removal takes it.
  const RosterState edited = withLocalChanges(kept, roster({"a3", "b"}), "pc2", "t2");
  EXPECT_EQ(names(joinRosters(removed, edited).users), "b");
  // PC1 restores a from a backup: it comes back everywhere, even over the other PC's stale state.
  const RosterState restored = withLocalChanges(joinRosters(removed, edited), roster({"a", "b"}), "pc1", "t3");
  EXPECT_EQ(restored.versions.at("a").gen, 1);
  EXPECT_EQ(names(joinRosters(restored, edited).users), "a b");
  EXPECT_EQ(names(joinRosters(edited, joinRosters(removed, restored)).users), "a b");
  // Deleted again on the other PC once it has seen the restore: gone again.
  const RosterState again = withLocalChanges(joinRosters(restored, edited), roster({"b"}), "pc2", "t4");
  EXPECT_EQ(names(joinRosters(restored, again).users), "b");
}

TEST(RosterMerge, TheJoinIsCommutativeAssociativeAndIdempotent) {
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto randomState = [&] {
    RosterState s;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
      const long long gen = pick(3) == 0 ? 1 : 0;
      switch (pick(4)) {
        case 0: break;
        case 1: s.removed[id] = Removal{"t" + std::to_string(pick(3)), gen}; break;
        default:
          s.users[id] = student(id, std::string(id) + std::to_string(pick(3)));
          if (pick(2)) s.versions[id] = StudentVersion{gen, pick(3) + 1, pick(2) ? "pc1" : "pc2"};
      }
    }
    return s;
  };
  for (int i = 0; i < 300; ++i) {
    const RosterState a = randomState(), b = randomState(), c = randomState();
    ASSERT_EQ(joinRosters(a, b), joinRosters(b, a)) << "seed " << seed;
    ASSERT_EQ(joinRosters(joinRosters(a, b), c), joinRosters(a, joinRosters(b, c))) << "seed " << seed;
    ASSERT_EQ(joinRosters(a, a), a) << "seed " << seed;
    const RosterState ab = joinRosters(a, b);
    ASSERT_EQ(joinRosters(ab, a), ab) << "seed " << seed;
  }
}

TEST(RosterMerge, TheDocumentCarriesRemovalsAndVersionsBesideTheUsers) {
  RosterState state{roster({"a", "b"}),
                    {{"a", StudentVersion{0, 3, "pc1"}}, {"b", StudentVersion{1, 1, "pc2"}}},
                    {{"x", {"2026-03-02T08:30:00+09:00", 0}}, {"y", {"2026-03-02T08:31:00+09:00", 2}}}};
  const base::Json doc = rosterDocument(state);
  EXPECT_EQ(doc["users"], usersOf(state.users));
  EXPECT_EQ(base::dumpJson(doc["removed"]),
            R"([{"at":"2026-03-02T08:30:00+09:00","id":"x"},{"at":"2026-03-02T08:31:00+09:00","id":"y","gen":2}])");
  EXPECT_EQ(base::dumpJson(doc["versions"]), R"({"a":{"by":"pc1","clock":3},"b":{"by":"pc2","clock":1,"gen":1}})");
  LocalIds ids;
  EXPECT_EQ(rosterFromDocument(base::Json::parse(base::dumpJson(doc)), ids), state);
  // Nothing removed and no versions: the document is the bare `users` object.
  EXPECT_EQ(base::dumpJson(rosterDocument(RosterState{roster({"a"}), {}, {}})),
            base::dumpJson(base::Json{{"users", usersOf(roster({"a"}))}}));

  // Ill-formed entries are left out, and a removed id is not live even when listed in users.
  const RosterState odd = rosterFromDocument(
      base::Json::parse(R"({"users":[{"id":"a","name":"a"},{"id":"b","name":"b"},{"id":"x","name":"x"}],
        "removed":[{"id":"x","at":"t"},{"at":"t"},7,{"id":""}],
        "versions":{"a":{"clock":-1,"by":"p"},"x":{"clock":2},"zz":{"clock":1},"b":{"clock":9223372036854775807}}})"),
      ids);
  EXPECT_EQ(names(odd.users), "a b");
  EXPECT_TRUE(odd.versions.empty()) << "a version past any count of edits is not one";
  EXPECT_EQ(odd.removed, (std::map<std::string, Removal>{{"x", {"t", 0}}}));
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
