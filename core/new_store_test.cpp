/*
 * Checks that a new store appears whole and private, or that whatever stood in its place is left
 * as it was. The first test plants an obstacle, calls createStoreFromImage and looks at the
 * outcome; the second opens a written store and tries the path without an image; the third lets
 * two threads race for one name. All work on real files in a temporary profile, as links,
 * permissions and leftover names are the point.
 */
#include "core/new_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/store.h"
#include "core/test_profile.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::core {
namespace {

namespace fs = std::filesystem;

using kestrowan::testing::readWholeFile;

class NewStoreTest : public test_support::TempProfile {};

TEST_F(NewStoreTest, WritesTheImageOnlyWhereNothingIs) {
  const fs::path store = root() / "secure_local.db";
  const fs::path elsewhere = root() / "elsewhere";
  struct Case {
    // `plant` sets the obstacle up before the call, and `check` looks at what is left after it.
    const char* what;
    std::function<void()> plant;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a store of the teacher's", [&] { std::ofstream(store) << "records"; },
       [&] { EXPECT_EQ(readWholeFile(store), "records"); }},
      {"an empty file", [&] { std::ofstream{store}; }, [&] { EXPECT_EQ(fs::file_size(store), 0u); }},
      {"a link to another file",
       [&] {
         std::ofstream(elsewhere) << "theirs";
         fs::create_symlink(elsewhere, store);
       },
       [&] {
         // Both halves count: the link is still a link, and nothing was written through it.
         EXPECT_TRUE(fs::is_symlink(store));
         EXPECT_EQ(readWholeFile(elsewhere), "theirs");
       }},
      {"a link to nowhere", [&] { fs::create_symlink(elsewhere, store); },
       [&] {
         EXPECT_TRUE(fs::is_symlink(store));
         // Opening the store's name for creation in the usual way would follow the link and make
         // this file.
         EXPECT_FALSE(fs::exists(elsewhere));
       }},
      {"a folder", [&] { fs::create_directory(store); }, [&] { EXPECT_TRUE(fs::is_directory(store)); }},
      // Beside an empty file SQLite throws an orphan log away; it would replay it onto the bytes.
      {"a log left without its store", [&] { std::ofstream(store.string() + "-wal") << "log"; },
       [&] { EXPECT_EQ(fs::file_size(store), 0u); }},
      {"a journal left without its store", [&] { std::ofstream(store.string() + "-journal") << "journal"; },
       [&] { EXPECT_EQ(fs::file_size(store), 0u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all also takes away the folder of an earlier case, and on a link it removes the link,
    // not its target.
    for (const char* suffix : {"", "-wal", "-journal"}) fs::remove_all(store.string() + suffix);
    fs::remove_all(elsewhere);
    c.plant();
    EXPECT_FALSE(createStoreFromImage(store));
    c.check();
  }
}

TEST_F(NewStoreTest, AStoreIsWholeAndPrivateOrAnEmptyPrivateFileIsLeft) {
  const auto names = [&] {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(root())) out.insert(entry.path().filename().string());
    return out;
  };
  // Taken before the call, so that what the profile itself put there does not count as a leftover.
  auto expected = names();
  const fs::path store = root() / "secure_local.db";
  ASSERT_TRUE(createStoreFromImage(store));
  expected.insert("secure_local.db");
  EXPECT_EQ(names(), expected);  // nothing else left on the way
  EXPECT_EQ(fs::file_size(store), kNewStoreImage.size());
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The query works without any schema statement run here, so the image must bring the tables
  // along.
  EXPECT_NO_THROW(Store::open(store)->with([](Connection& c) { c.exec("SELECT count(*) FROM local_students"); }));

  // Without an image (or where it cannot be written) the statements prepare an empty private file.
  const fs::path other = root() / "other.db";
  // The empty span has to be passed, as leaving it out would use the built-in image.
  EXPECT_FALSE(createStoreFromImage(other, {}));
  EXPECT_EQ(fs::file_size(other), 0u);
  ASSERT_EQ(::stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two programs making the store at once (two starts of a first run): one writes it, the other
// finds it there and leaves it whole.
TEST_F(NewStoreTest, TwoAtOnceMakeOneWholeStore) {
  // The threads overlap differently from run to run, so the race is repeated, with a fresh name
  // each round.
  for (int round = 0; round < 20; ++round) {
    const fs::path store = root() / ("store" + std::to_string(round) + ".db");
    std::atomic<int> written{0};
    {
      // The jthreads join at the end of this scope, so both calls are over before the count and
      // the file are read.
      std::vector<std::jthread> starts;
      for (int i = 0; i < 2; ++i) starts.emplace_back([&] { written += createStoreFromImage(store) ? 1 : 0; });
    }
    EXPECT_EQ(written, 1);
    // The loser goes on to its empty-file fallback, which must not cut the winner's bytes.
    EXPECT_EQ(readWholeFile(store), std::string(kNewStoreImage.begin(), kNewStoreImage.end()));
  }
}

}  // namespace
}  // namespace kestrowan::core
