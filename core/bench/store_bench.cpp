// Field encryption and reading back an encrypted roster, beside the least code reading the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bench/floor_support.h"
#include "core/crypto.h"
#include "core/schema.h"
#include "core/store.h"

namespace kestrowan::core {
namespace {

// Built once, on first use. ReadBackFloor needs the same key: with another one its fields would
// not open and rightRows would fail.
const Crypto& benchCrypto() {
  static const Crypto crypto(std::string(32, '\x5a'));
  return crypto;
}

// 200 bytes of Korean text (three bytes per syllable) and two blanks.
std::string koreanText() {
  std::string text;
  const std::string syllables[] = {"학", "생", "의", " ", "상", "담", "기", "록"};
  // One round of the eight pieces is 7 × 3 + 1 = 22 bytes, so nine rounds give exactly 198 and the
  // resize below cuts no syllable in half.
  for (size_t i = 0; text.size() < 198; ++i) text += syllables[i % 8];
  text.resize(198);
  while (text.size() < 200) text += ' ';
  return text;
}

void BM_EncryptDecryptKorean200(benchmark::State& state) {
  const Crypto& crypto = benchCrypto();
  const std::string plain = koreanText();
  for (auto _ : state) {
    const std::string stored = crypto.Encrypt(plain);
    // DoNotOptimize keeps the otherwise unused result, so the compiler cannot drop the decryption.
    benchmark::DoNotOptimize(crypto.Decrypt(stored));
  }
  // The 200 bytes count once per iteration although they pass the cipher twice, so the rate is for
  // the whole round trip.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_EncryptDecryptKorean200);

// One filled roster for the read-back and its floor, so both read the very same file.
class RosterStore {
 public:
  RosterStore() {
    // mkdtemp writes the final name over the six X's, so it needs a string it may change.
    std::string dir = (std::filesystem::temp_directory_path() / "kestrowan-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    store_ = Store::open(dir_ / "secure_local.db");
    store_->with([](Connection& c) {
      // The tables and added columns come before the insert is prepared, because SQLite resolves
      // column names at that point.
      applyConnectionPragmas(c);
      createSchema(c);
      addStartupColumns(c);
      // One transaction spares a commit for each of the 1000 rows.
      Transaction tx(c);
      Statement insert = c.prepare(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      for (int i = 0; i < 1000; ++i) {
        // Classes hold 30 and grades 300: i = 0 is number 1, grade 1, class 1, and i = 999 is
        // number 10, grade 4, class 4. No two rows share all three values, so the read-back's
        // ORDER BY leaves no ties and the first row is i = 0.
        insert.bindAll("s" + std::to_string(i), i % 30 + 1, "김학생" + std::to_string(i), i / 300 + 1, i / 30 % 10 + 1,
                       "남", benchCrypto().encryptLocalPhone("010-1234-" + std::to_string(1000 + i)),
                       benchCrypto().encryptLocalPhone("010-5678-" + std::to_string(1000 + i)));
        insert.run();
        insert.reset();
      }
      tx.commit();
    });
  }
  ~RosterStore() {
    // The store is closed before its folder goes. The error_code form of remove_all keeps a failed
    // removal from throwing out of the destructor.
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  RosterStore(const RosterStore&) = delete;
  RosterStore& operator=(const RosterStore&) = delete;

  Store& store() { return *store_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
};

// The roster is filled on the first call. The callers fetch it before they start timing, so
// filling it is never measured.
RosterStore& rosterStore() {
  static RosterStore roster;
  return roster;
}

// Both readers pick columns by position, 0 to 7, so a change of order here must be made in both.
constexpr const char* kReadBackSql =
    "SELECT id, student_number, name, grade, class_num, gender, parent_phone, parent_phone2 "
    "FROM local_students ORDER BY grade, class_num, student_number";

// Rows are filled by position, the five texts first and then the three numbers, which is why the
// readers take columns in the order 0, 2, 5, 6, 7, 1, 3, 4.
struct StudentRow {
  std::string id, name, gender, phone, phone2;
  int64_t number, grade, class_num;
};

// The read-back as the program does it: the store's statement wrapper and the shared cipher.
void readBack(Store& store, std::vector<StudentRow>& rows) {
  const Crypto& crypto = benchCrypto();
  // clear() keeps the vector's capacity, so later rounds do not pay for growing it again.
  rows.clear();
  store.with([&](Connection& c) {
    // Prepared on each call, as in the floor, so both times include it.
    Statement stmt = c.prepare(kReadBackSql);
    while (stmt.step()) {
      rows.push_back({stmt.text(0), stmt.text(2), stmt.text(5), crypto.decryptLocalPhone(stmt.text(6)),
                      crypto.decryptLocalPhone(stmt.text(7)), stmt.integer(1), stmt.integer(3), stmt.integer(4)});
    }
  });
}

// The least code doing the same work: SQLite's own calls on the same connection, and the same
// rows' phone fields opened with one cipher context whose key was set up once.
class ReadBackFloor {
 public:
  void run(Store& store, std::vector<StudentRow>& rows) {
    rows.clear();
    store.with([&](Connection& c) {
      sqlite3_stmt* stmt = nullptr;
      // A failed prepare leaves `rows` empty, which rightRows then reports.
      if (sqlite3_prepare_v2(c.raw(), kReadBackSql, -1, &stmt, nullptr) != SQLITE_OK) return;
      // Needs a column that is not NULL, for which sqlite3_column_text gives a null pointer;
      // RosterStore fills all eight.
      const auto text = [stmt](int col) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                           static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
      };
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.push_back({text(0), text(2), text(5), cipher_.decrypt(text(6)), cipher_.decrypt(text(7)),
                        sqlite3_column_int64(stmt, 1), sqlite3_column_int64(stmt, 3), sqlite3_column_int64(stmt, 4)});
      }
      sqlite3_finalize(stmt);
    });
  }

 private:
  // Built with the floor object, before timing starts, so the key's set-up stays out of the
  // figure.
  bench::FloorCipher cipher_{std::string(32, '\x5a')};
};

// Guards against a quick but wrong read: a phone the floor cannot open comes back as stored,
// without the expected prefix. Only the first row's phones are looked at, which by the sort order
// are those of i = 0.
bool rightRows(const std::vector<StudentRow>& rows) {
  return rows.size() == 1000 && rows.front().phone.rfind("010-1234-", 0) == 0 &&
         rows.front().phone2.rfind("010-5678-", 0) == 0;
}

void BM_ReadBack1000StudentsTwoPhones(benchmark::State& state) {
  Store& store = rosterStore().store();
  std::vector<StudentRow> rows;
  rows.reserve(1000);
  for (auto _ : state) {
    readBack(store, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  // Looks at the last round's rows after the loop, so the check adds nothing to the time.
  if (!rightRows(rows)) state.SkipWithError("wrong rows");
  // Counts students, not phone fields, so the rate is rows per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_ReadBack1000StudentsTwoPhones)->Unit(benchmark::kMillisecond);

void BM_ReadBack1000StudentsTwoPhonesFloor(benchmark::State& state) {
  Store& store = rosterStore().store();
  // One cipher context serves all iterations, in contrast to the program's shared Crypto in
  // readBack.
  ReadBackFloor floor;
  std::vector<StudentRow> rows;
  rows.reserve(1000);
  for (auto _ : state) {
    floor.run(store, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  if (!rightRows(rows)) state.SkipWithError("wrong rows");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_ReadBack1000StudentsTwoPhonesFloor)->Unit(benchmark::kMillisecond);

// The decryption alone, for the 2,000 phone fields of 1,000 students.
void BM_Decrypt2000PhoneFields(benchmark::State& state) {
  const Crypto& crypto = benchCrypto();
  std::vector<std::string> fields;
  // Encrypted ahead of the loop, so only decryption is timed; one iteration opens all 2000 fields.
  for (int i = 0; i < 2000; ++i) fields.push_back(crypto.encryptLocalPhone("010-1234-" + std::to_string(1000 + i)));
  for (auto _ : state) {
    for (const auto& f : fields) benchmark::DoNotOptimize(crypto.decryptLocalPhone(f));
  }
}
BENCHMARK(BM_Decrypt2000PhoneFields)->Unit(benchmark::kMillisecond);

// The read-back and its floor taken in turn; prints the medians and their ratio.
bool printReadBackBesideFloor(int rounds) {
  Store& store = rosterStore().store();
  ReadBackFloor floor;
  std::vector<StudentRow> program_rows, floor_rows;
  // For an even count the median is the upper of the two middle values: with 300 rounds, the one
  // at index 150 in sorted order.
  const bench::InTurnMedians m = bench::medianInTurn(
      rounds, [&] { readBack(store, program_rows); }, [&] { floor.run(store, floor_rows); });
  if (!rightRows(program_rows) || !rightRows(floor_rows)) {
    std::fprintf(stderr, "read-back beside its floor: wrong rows\n");
    return false;
  }
  // A ratio of 1.00 would mean that the wrapper and Crypto cost nothing beyond the floor.
  std::printf("read-back of 1000 students with two phones: %.3f ms; floor (SQLite's own calls, 2000 fields "
              "decrypted with one prepared context) %.3f ms; ratio %.2f; medians of %d rounds taken in turn\n",
              m.figure_ms, m.floor_ms, m.figure_ms / m.floor_ms, rounds);
  return true;
}

}  // namespace
}  // namespace kestrowan::core

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Runs whatever benchmarks the command line selected, and wrong rows here make the exit code 1.
  const bool ok = kestrowan::core::printReadBackBesideFloor(300);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
