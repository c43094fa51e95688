// Timings of the roster's hot paths: the full listing that every record page reads, and the
// class sync that four pages run when they open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <vector>

#include <filesystem>
#include <memory>
#include <string>

#include "base/json.h"
#include "core/activity_log.h"
#include "core/secure_store.h"
#include "core/test_stores.h"
#include "records/roster.h"
#include "records/roster_backup.h"
#include "records/roster_sync.h"
#include "core/bench/floor_support.h"
#include "records/bench/temp_secure_store.h"

namespace kestrowan::records {
namespace {

// Drops every write and reports none pending, so the roster and sync code can run with no queue
// work in the timings.
class NoQueue : public RosterWriteQueue {
 public:
  void queueWrite(const std::string&, const std::string&, const std::string&) override {}
  bool replaceQueuedWrite(const std::string&, const std::string&, const std::function<bool(const std::string&)>&,
                          const std::string&) override {
    return false;
  }
  bool dropQueuedWrite(const std::string&, const std::string&, const std::function<bool(const std::string&)>&) override {
    return false;
  }
  int pendingRosterWrites() override { return 0; }
};

// The base class is built first, so `secure` exists when the activity log takes it, and destroyed
// last, so the log is gone before the store is closed and its folder removed.
class BenchStore : public TempSecureStore {
 public:
  core::ActivityLog activity{secure};
  NoQueue queue;
};

// Everything but the id, grade and class follows from `number`: 7 gives "학생7", "남" (odd) and
// "010-1234-1007". The "010-" prefix is what opensFirstPhone() looks for.
base::Json studentJson(const std::string& id, int grade, int class_num, int number) {
  return base::Json{{"id", id},
                    {"number", number},
                    {"name", "학생" + std::to_string(number)},
                    {"grade", grade},
                    {"class_num", class_num},
                    {"gender", number % 2 ? "남" : "여"},
                    {"parent_phone", "010-1234-" + std::to_string(1000 + number)},
                    {"parent_phone2", "010-5678-" + std::to_string(1000 + number)},
                    {"is_active", true}};
}

// Index 250 becomes "s250" in grade 1 + 250/200 = 2, class 1 + 7 % 6 = 2, number 1 + 250 % 35 = 6.
// Class and number together repeat only every 210 students while the grade changes every 200, so
// no two students share all three.
void fillRoster(Roster& roster, int students) {
  for (int i = 0; i < students; ++i) {
    roster.InsertLocalStudent(base::dumpJson(studentJson("s" + std::to_string(i), 1 + i / 200, 1 + (i / 35) % 6, 1 + i % 35)));
  }
}

// One filled store for the listing and its floor, so both read the very same file.
BenchStore& listingStore(int students) {
  static BenchStore bench;
  // The fill runs once per process, on the first call. A later call with another count gets the
  // store as first filled, so every caller must pass the same number.
  static const bool filled = [&] {
    Roster roster(bench.secure, bench.activity, bench.queue);
    fillRoster(roster, students);
    return true;
  }();
  (void)filled;
  return bench;
}

void BM_GetLocalStudentsAll(benchmark::State& state) {
  const int students = static_cast<int>(state.range(0));
  BenchStore& bench = listingStore(students);
  Roster roster(bench.secure, bench.activity, bench.queue);
  for (auto _ : state) {
    // Zero for both grade and class asks for the whole roster, not for one class.
    benchmark::DoNotOptimize(roster.GetLocalStudents(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * students);
}
BENCHMARK(BM_GetLocalStudentsAll)->Arg(1000)->Unit(benchmark::kMillisecond);

// The least program doing the listing's unavoidable work: the same rows read without
// decrypting, and as many decrypts of their stored fields with one context prepared once.
class ListingFloor {
 public:
  // Keeps a reference, so the store must outlive this object.
  explicit ListingFloor(BenchStore& bench) : bench_(bench) {}

  // Returns the number of rows read.
  size_t run() {
    // clear() keeps the vector's capacity, so passes after the first do not pay for growing it
    // again.
    rows_.clear();
    bench_.secure.store()->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(
          "SELECT id, student_number, name, grade, class_num, gender, parent_phone, parent_phone2, "
          "parent_consent_code, is_active FROM local_students ORDER BY grade, class_num, student_number");
      while (stmt.step()) {
        // Row holds its strings first and its integers after them, so the column indexes are out
        // of order: 0, 2, 5, 6, 7, 8, then 1, 3, 4, 9. A change to the SELECT list must be carried
        // over here.
        rows_.push_back({stmt.text(0), stmt.text(2), stmt.text(5), stmt.text(6), stmt.text(7), stmt.text(8),
                         stmt.integer(1), stmt.integer(3), stmt.integer(4), stmt.integer(9)});
      }
    });
    // Decrypting starts once the rows are read and the store has been let go. Three fields a row
    // make 3000 decrypts for 1000 students, the count printListingBesideFloor() reports.
    for (const Row& row : rows_) {
      benchmark::DoNotOptimize(cipher_.decrypt(row.phone));
      benchmark::DoNotOptimize(cipher_.decrypt(row.phone2));
      benchmark::DoNotOptimize(cipher_.decrypt(row.code));
    }
    return rows_.size();
  }
  // Proves that the floor really decrypts: the plain text must begin as studentJson() wrote it.
  // Needs a run() before it, since with no rows it answers false.
  bool opensFirstPhone() { return !rows_.empty() && cipher_.decrypt(rows_.front().phone).rfind("010-", 0) == 0; }

 private:
  struct Row {
    std::string id, name, gender, phone, phone2, code;
    int64_t number, grade, class_num, active;
  };

  BenchStore& bench_;
  // Must be the key TempSecureStore publishes, or the stored fields would not open.
  core::bench::FloorCipher cipher_{std::string(32, 'k')};
  std::vector<Row> rows_;
};

void BM_GetLocalStudentsAllFloor(benchmark::State& state) {
  const int students = static_cast<int>(state.range(0));
  ListingFloor floor(listingStore(students));
  size_t rows = 0;
  for (auto _ : state) rows = floor.run();
  // Checked after the loop so that it adds nothing to the timing; a floor that read too few rows
  // or failed to decrypt would make the ratio meaningless.
  if (rows != static_cast<size_t>(students) || !floor.opensFirstPhone()) state.SkipWithError("wrong rows");
  state.SetItemsProcessed(state.iterations() * students);
}
BENCHMARK(BM_GetLocalStudentsAllFloor)->Arg(1000)->Unit(benchmark::kMillisecond);

// Uses a store of its own, so the class it syncs never mixes with the shared listing store.
void BM_SyncLocalStudentsConfig(benchmark::State& state) {
  BenchStore bench;
  RosterBackup backup(bench.secure);
  RosterSync sync(bench.secure, backup, bench.queue, [] {});
  const int students = static_cast<int>(state.range(0));
  base::Json list = base::Json::array();
  for (int i = 1; i <= students; ++i) list.push_back(studentJson("srv-" + std::to_string(i), 3, 2, i));
  const std::string text = base::dumpJson(list);
  // One sync before the loop puts the class in place, so the timed passes measure syncing an
  // unchanged list, not the first insert.
  sync.SyncLocalStudentsConfig(3, 2, text);
  for (auto _ : state) {
    sync.SyncLocalStudentsConfig(3, 2, text);
  }
}
BENCHMARK(BM_SyncLocalStudentsConfig)->Arg(35)->Unit(benchmark::kMillisecond);

// The listing and its floor taken in turn; prints the medians and their ratio.
void printListingBesideFloor(int students, int rounds) {
  BenchStore& bench = listingStore(students);
  Roster roster(bench.secure, bench.activity, bench.queue);
  ListingFloor floor(bench);
  // The first callable is the figure, the second its floor. A ratio of 1.5 means the listing takes
  // half as long again as its unavoidable work.
  const core::bench::InTurnMedians m = core::bench::medianInTurn(
      rounds, [&] { benchmark::DoNotOptimize(roster.GetLocalStudents(0, 0)); },
      [&] { benchmark::DoNotOptimize(floor.run()); });
  std::printf("GetLocalStudents(0,0) of %d students: %.3f ms; floor (rows read, %d fields decrypted with one "
              "prepared context) %.3f ms; ratio %.2f (aim at most 1.5); medians of %d rounds taken in turn\n",
              students, m.figure_ms, students * 3, m.floor_ms, m.figure_ms / m.floor_ms, rounds);
}

}  // namespace
}  // namespace kestrowan::records

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Passes the same 1000 as the listing benchmarks, because they share one store. If a filter left
  // those benchmarks out, this call fills the store itself.
  kestrowan::records::printListingBesideFloor(1000, 300);
  benchmark::Shutdown();
  return 0;
}
