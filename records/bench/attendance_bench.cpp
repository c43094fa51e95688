// The read the attendance page makes on every month change and after every edit: one school year
// out of a table of three school years for 30 students (990 records, 330 a year). The floor is the least
// program doing the same work: one query over the same rows and columns, the date decrypted on
// every row and type and remark only on the rows kept, and the same JSON text written straight
// from each row as it is stepped over: no copy of the rows, no record built.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time_format.h"
#include "records/attendance.h"
#include "records/bench/temp_secure_store.h"

namespace kestrowan::records {
namespace {

constexpr int kStudents = 30;
constexpr int kDaysPerYear = 11;

class BenchBook : public TempSecureStore {
 public:
  BenchBook() {
    Attendance book(secure);
    const char* kinds[] = {"질병결석", "미인정결석", "기타결석", "인정결석", kFieldTrip};
    for (int year = 2024; year <= 2026; ++year) {
      for (int s = 0; s < kStudents; ++s) {
        for (int d = 0; d < kDaysPerYear; ++d) {
          const int month = 3 + (s + d) % 10;  // March to December
          char date[16];
          std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, 1 + (s * 7 + d * 3) % 28);
          book.SaveAttendanceRecord("student-" + std::to_string(s), date, kinds[(s + d) % 5], "병원 진료 후 등교");
        }
      }
    }
  }
};

BenchBook& book() {
  static BenchBook instance;
  return instance;
}

void BM_GetSchoolYearRecords(benchmark::State& state) {
  Attendance attendance(book().secure);
  std::string text;
  for (auto _ : state) {
    base::JsonText list = attendance.GetSchoolYearRecords(2025);
    benchmark::DoNotOptimize(list.text.data());
    text = std::move(list.text);
  }
  if (base::parseJsonOrThrow(text).size() != static_cast<size_t>(kStudents * kDaysPerYear)) {
    state.SkipWithError("wrong records");
  }
}
BENCHMARK(BM_GetSchoolYearRecords)->Unit(benchmark::kMillisecond);

// The call's text, written by the least program.
std::string floorYear(const core::SecureStore::Handle& handle) {
  std::string out = "[";
  handle.store->with([&](core::Connection& c) {
    core::Statement stmt = c.prepare(
        "SELECT id, student_id, date, absence_type, COALESCE(remark, ''), COALESCE(counted_days, 1.0), "
        "COALESCE(has_app, 0), COALESCE(has_report, 0), COALESCE(has_abs_report, 0), created_at "
        "FROM local_attendance");
    while (stmt.step()) {
      const std::string date = handle.crypto->Decrypt(stmt.textView(2));
      if (date < "2025-03-01" || date > "2026-02-29") continue;
      if (out.size() > 1) out += ',';
      out += R"({"id":)";
      base::appendJsonString(out, stmt.textView(0));
      out += R"(,"student_id":)";
      base::appendJsonString(out, stmt.textView(1));
      out += R"(,"date":)";
      base::appendJsonString(out, date);
      out += R"(,"absence_type":)";
      base::appendJsonString(out, handle.crypto->Decrypt(stmt.textView(3)));
      out += R"(,"remark":)";
      base::appendJsonString(out, handle.crypto->Decrypt(stmt.textView(4)));
      out += R"(,"counted_days":)";
      base::appendJsonNumber(out, stmt.real(5));
      out += stmt.integer(6) ? R"(,"has_app":true)" : R"(,"has_app":false)";
      out += stmt.integer(7) ? R"(,"has_report":true)" : R"(,"has_report":false)";
      out += stmt.integer(8) ? R"(,"has_abs_report":true)" : R"(,"has_abs_report":false)";
      out += R"(,"created_at":)";
      base::appendJsonString(out, base::sqliteToRfc3339(stmt.textView(9)));
      out += '}';
    }
  });
  out += ']';
  return out;
}

void BM_Floor_QueryAndDecrypt(benchmark::State& state) {
  const auto handle = book().secure.get();
  std::string text;
  for (auto _ : state) {
    std::string written = floorYear(handle);
    benchmark::DoNotOptimize(written.data());
    text = std::move(written);
  }
  // The same work: the floor's text is the call's, byte for byte.
  if (text != Attendance(book().secure).GetSchoolYearRecords(2025).text) state.SkipWithError("the floor wrote other text");
}
BENCHMARK(BM_Floor_QueryAndDecrypt)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the figure beside its floor.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto figure = ms_.find("BM_GetSchoolYearRecords");
    const auto floor = ms_.find("BM_Floor_QueryAndDecrypt");
    if (figure == ms_.end() || floor == ms_.end() || floor->second <= 0) return;
    std::printf("GetSchoolYearRecords, 330 of 990 records: %.2f ms (aim: under 20 ms); floor %.2f ms; ratio %.2f\n",
                figure->second, floor->second, figure->second / floor->second);
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace
}  // namespace kestrowan::records

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kestrowan::records::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
