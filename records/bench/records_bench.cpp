// Timings of the roster's hot paths: the full listing that every record page reads, and the
// class sync that four pages run when they open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

namespace kestrowan::records {
namespace {

class NoQueue : public RosterWriteQueue {
 public:
  void queueWrite(const std::string&, const std::string&, const std::string&) override {}
  int pendingRosterWrites() override { return 0; }
};

class BenchStore {
 public:
  BenchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-records-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    secure.publishCrypto(std::make_shared<const core::Crypto>(std::string(32, 'k')));
    secure.publishStore(core::test_support::openWithSchema(dir_ / "secure_local.db"));
  }
  ~BenchStore() {
    secure.publishStore(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  core::SecureStore secure;
  core::ActivityLog activity{secure};
  NoQueue queue;

 private:
  std::filesystem::path dir_;
};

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

void BM_GetLocalStudentsAll(benchmark::State& state) {
  BenchStore bench;
  Roster roster(bench.secure, bench.activity, bench.queue);
  const int students = static_cast<int>(state.range(0));
  for (int i = 0; i < students; ++i) {
    roster.InsertLocalStudent(base::dumpJson(studentJson("s" + std::to_string(i), 1 + i / 200, 1 + (i / 35) % 6, 1 + i % 35)));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(roster.GetLocalStudents(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * students);
}
BENCHMARK(BM_GetLocalStudentsAll)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SyncLocalStudentsConfig(benchmark::State& state) {
  BenchStore bench;
  RosterBackup backup(bench.secure);
  RosterSync sync(bench.secure, backup, bench.queue, [] {});
  const int students = static_cast<int>(state.range(0));
  base::Json list = base::Json::array();
  for (int i = 1; i <= students; ++i) list.push_back(studentJson("srv-" + std::to_string(i), 3, 2, i));
  const std::string text = base::dumpJson(list);
  sync.SyncLocalStudentsConfig(3, 2, text);
  for (auto _ : state) {
    sync.SyncLocalStudentsConfig(3, 2, text);
  }
}
BENCHMARK(BM_SyncLocalStudentsConfig)->Arg(35)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrowan::records

BENCHMARK_MAIN();
