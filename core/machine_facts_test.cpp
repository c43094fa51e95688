/*
 * Checks the scores, the grade, the benchmark record, the renaming and the platform record without
 * touching the real computer. FakeMachineInfo hands back whatever a test puts in its fields, and
 * the platform's FakeComputerName records the names it is given and answers as told. The scoring
 * functions are called directly; the rest goes through MachineFacts, partly as JSON, since key
 * order and null values count there. The rename tests look at the recorded names as well as the
 * message, to tell a refusal before the system call from a failure after it.
 */
#include "core/machine_facts.h"

#include <gtest/gtest.h>

#include "core/op_error.h"

namespace kestrowan::core {
namespace {

// Untouched fields stand for a computer where no probe gives an answer: blank texts, no lists, no
// free disk.
class FakeMachineInfo : public platform::MachineInfo {
 public:
  std::string host, ip, mac, cpu;
  int threads = 1;
  platform::MemoryFacts mem;
  platform::GraphicsFacts gpu;
  uint64_t disk = 0;
  std::optional<std::vector<std::string>> printer_list, monitor_list;

  std::string hostName() override { return host; }
  std::string ipAddress() override { return ip; }
  std::string macAddress() override { return mac; }
  int logicalProcessors() override { return threads; }
  std::string processorName() override { return cpu; }
  platform::MemoryFacts memory() override { return mem; }
  platform::GraphicsFacts graphics() override { return gpu; }
  uint64_t diskFreeBytes() override { return disk; }
  std::optional<std::vector<std::string>> printers() override { return printer_list; }
  std::optional<std::vector<std::string>> monitors() override { return monitor_list; }
};

// Values on both sides of the bounds, because "at least" is easily turned into "more than": 12 GB
// must score 50 and 11.9 still 30.
TEST(ReadinessScores, Boundaries) {
  const std::pair<int, int> cpu[] = {{1, 10}, {3, 10}, {4, 30}, {5, 30}, {6, 50}, {7, 50}, {8, 70}, {11, 70}, {12, 85}, {15, 85}, {16, 100}, {64, 100}};
  for (auto [n, score] : cpu) EXPECT_EQ(cpuScore(n), score) << n;
  const std::pair<double, int> ram[] = {{0, 10}, {7.99, 10}, {8, 30}, {11.9, 30}, {12, 50}, {15.8, 50}, {16, 70}, {24, 85}, {31.99, 85}, {32, 100}};
  for (auto [gb, score] : ram) EXPECT_EQ(ramScore(gb), score) << gb;
  const std::pair<int64_t, int> gpu[] = {{0, 0}, {1, 30}, {1999, 30}, {2000, 50}, {3999, 50}, {4000, 70}, {6000, 85}, {7999, 85}, {8000, 100}};
  for (auto [mb, score] : gpu) EXPECT_EQ(gpuScore(mb), score) << mb;
  const std::pair<double, int> disk[] = {{0, 10}, {4.99, 10}, {5, 30}, {15, 60}, {29.9, 60}, {30, 80}, {49.99, 80}, {50, 100}};
  for (auto [gb, score] : disk) EXPECT_EQ(diskScore(gb), score) << gb;
}

TEST(ReadinessGrade, TotalsAtTheBounds) {
  struct Case {
    int ram, gpu, cpu, disk, grade;
  };
  // The first case is 35 + 15 + 25 + 10 = 85, where binary rounding could cost the grade. The pair
  // with 30, 0 and 50 differs in the disk alone: 30 against 10 points moves the total from 26 to
  // 24, across the bound of 25.
  const Case cases[] = {
      {100, 50, 100, 100, 1},  // exactly 85
      {85, 85, 85, 80, 2},     // 84.5
      {70, 70, 70, 100, 2},    // 73
      {70, 70, 70, 60, 3},     // 69
      {50, 70, 70, 100, 3},    // 66
      {50, 50, 50, 50, 4},     // 50
      {30, 30, 30, 30, 5},     // 30
      {30, 0, 50, 30, 5},      // 26
      {30, 0, 50, 10, 6},      // 24
      {10, 0, 10, 10, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(gradeFor(c.ram, c.gpu, c.cpu, c.disk).grade, c.grade) << c.ram << " " << c.gpu;
}

TEST(GetAIBenchmark, TypicalOfficePc) {
  FakeMachineInfo info;
  info.host = "교무실-PC";
  info.ip = "192.168.0.12";
  info.mac = "00:1a:2b:3c:4d:5e";
  info.cpu = "Intel(R) Core(TM) i5-8500";
  info.threads = 8;
  info.mem = {16567296, 8283648};  // 15.8 GiB visible
  // 4096 MiB passes the 4000 bound, so a 4 GB card scores 70.
  info.gpu = {"NVIDIA GeForce GTX 1650", 4096};
  info.disk = 120ULL << 30;
  info.printer_list = std::vector<std::string>{"HP LaserJet Pro M404n"};
  platform::FakeComputerName name;
  MachineFacts facts(info, name);
  const base::Json j = facts.GetAIBenchmark();
  // Compared as text so that key order, number form and the null for the unset monitors are all
  // fixed. The total is 17.5 + 21 + 17.5 + 10 = 66, hence grade 3.
  EXPECT_EQ(base::dumpJson(j),
            R"({"hostname":"교무실-PC","ip_address":"192.168.0.12","cpu_name":"Intel(R) Core(TM) i5-8500","cpu_cores":4,)"
            R"("cpu_threads":8,"ram_total_gb":15.7998046875,"ram_free_gb":7.89990234375,"gpu_name":"NVIDIA GeForce GTX 1650",)"
            R"("gpu_memory_mb":4096,"disk_free_gb":120.0,"mac_address":"00:1a:2b:3c:4d:5e","cpu_score":70,"ram_score":50,)"
            R"("gpu_score":70,"disk_score":100,"grade":3,"grade_label":"양호","grade_desc":"소형 모델(4B 이하)을 사용할 수 있습니다.",)"
            R"("recomm_model":"qwen2.5:1.5b","printers":["HP LaserJet Pro M404n"],"monitors":null})");
}

TEST(GetAIBenchmark, EveryProbeFailing) {
  FakeMachineInfo info;
  info.threads = 1;
  platform::FakeComputerName name;
  const AIBenchmark b = MachineFacts(info, name).GetAIBenchmark();
  EXPECT_EQ(b.hostname, "알 수 없음");
  EXPECT_EQ(b.ip_address, "알 수 없음");
  EXPECT_EQ(b.mac_address, "알 수 없음");
  EXPECT_EQ(b.gpu_name, "알 수 없음");
  // A missing processor name is made up from the thread count, not replaced by the unknown text.
  EXPECT_EQ(b.cpu_name, "1-Thread CPU");
  EXPECT_EQ(b.cpu_cores, 1);
  EXPECT_EQ(b.ram_score, 10);
  EXPECT_EQ(b.gpu_score, 0);
  EXPECT_EQ(b.disk_score, 10);
  // 3.5 + 0 + 2.5 + 1 = 7, below the last bound of 25.
  EXPECT_EQ(b.grade, 6);
  EXPECT_EQ(b.grade_label, "부적합");
  EXPECT_EQ(b.recomm_model, "");
  EXPECT_EQ(b.printers, std::nullopt);
}

// Gives the message of the refusal, or an empty text when the rename went through.
std::string renameError(MachineFacts& facts, const std::string& name) {
  try {
    facts.RenameComputer(name);
  } catch (const OpError& e) {
    return e.what();
  }
  return "";
}

TEST(RenameComputer, ChecksBeforeAnythingRuns) {
  FakeMachineInfo info;
  platform::FakeComputerName name;
  MachineFacts facts(info, name);
  EXPECT_EQ(renameError(facts, ""), kRenameEmptyName);
  // U+3000 is the wide blank of East Asian keyboards; trimming has to remove it too.
  EXPECT_EQ(renameError(facts, " \t\u3000"), kRenameEmptyName);
  EXPECT_EQ(renameError(facts, "ABCDEFGHIJKLMNOP"), kRenameTooLong);  // 16 bytes
  EXPECT_EQ(renameError(facts, "가나다라마바"), kRenameTooLong);       // six syllables, 18 bytes
  EXPECT_TRUE(name.renamed.empty());
  EXPECT_EQ(facts.RenameComputer("ABCDEFGHIJKLMNO"), kRenamed);  // 15 bytes
  EXPECT_EQ(facts.RenameComputer("가나다라마"), kRenamed);       // 15 bytes
  EXPECT_EQ(facts.RenameComputer("  교무실PC \n"), kRenamed);
  EXPECT_EQ(facts.RenameComputer("PC-01"), kRenamed);
  // The third name arrives trimmed, and its 11 bytes are within the limit.
  EXPECT_EQ(name.renamed, (std::vector<std::string>{"ABCDEFGHIJKLMNO", "가나다라마", "교무실PC", "PC-01"}));
  // A rename that works at the first step must not go on to the second.
  EXPECT_TRUE(name.stored.empty());
}

// A name the system cannot hold is refused before any command runs, instead of being cut at a
// NUL or carrying control characters into the renaming command.
TEST(RenameComputer, RefusesNamesTheSystemCannotHold) {
  FakeMachineInfo info;
  platform::FakeComputerName name;
  MachineFacts facts(info, name);
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the strings; a plain literal would end at the first one.
  // Among the rest are blanks inside a name, which trimming leaves, a zero-width space, a syllable
  // cut after two bytes and a byte that is never valid UTF-8.
  const std::vector<std::string> refused = {
      "\0"s, "a\0b"s, "PC\x01", "PC\x7f", "PC 01", "PC\t01", "-PC01", "PC01-", "-", "a'b\"c",
      "PC_01", "PC.school", "学校", "PC\xe2\x80\x8b", "\xea\xb0", "PC\xff",
  };
  // PrintToString escapes the control characters, so a failure message stays readable.
  for (const auto& bad : refused) EXPECT_EQ(renameError(facts, bad), kRenameBadCharacters) << testing::PrintToString(bad);
  EXPECT_TRUE(name.renamed.empty());
  EXPECT_TRUE(name.stored.empty());
  // Lengths are judged first, in bytes, as before.
  EXPECT_EQ(renameError(facts, "ABCDEFGHIJKLMN\0P"s), kRenameTooLong);
  // One letter is both first and last character, and passes both hyphen checks.
  EXPECT_EQ(facts.RenameComputer("a"), kRenamed);
  EXPECT_EQ(facts.RenameComputer("A-1-b"), kRenamed);
}

TEST(RenameComputer, SecondStepAndFailure) {
  FakeMachineInfo info;
  platform::FakeComputerName name;
  name.rename_answer = {false, "exit status 1"};
  MachineFacts facts(info, name);
  // Where no second step exists, the first step's failure is the cause.
  EXPECT_EQ(renameError(facts, "PC01"), std::string(kRenameFailed) + "exit status 1");
  // From here the second step exists, so its outcome decides: its success hides the first failure,
  // and its error replaces the first one.
  name.stored_answer = platform::RenameStep{true, ""};
  EXPECT_EQ(facts.RenameComputer("PC01"), kRenamedInRegistry);
  name.stored_answer = platform::RenameStep{false, "exit status 5"};
  EXPECT_EQ(renameError(facts, "PC01"), std::string(kRenameFailed) + "exit status 5");
  // Three entries for three calls: the second step was asked the first time as well, when it had
  // no answer to give.
  EXPECT_EQ(name.stored, (std::vector<std::string>{"PC01", "PC01", "PC01"}));
}

TEST(GetSystemInfo, RunningPlatform) {
  FakeMachineInfo info;
  info.threads = 6;
  platform::FakeComputerName name;
  const base::Json j = MachineFacts(info, name).GetSystemInfo();
  EXPECT_EQ(j["os"], "linux");
  // The value depends on the machine running the test, so no fixed name is expected.
  EXPECT_FALSE(j["arch"].get<std::string>().empty());
  // rfind from position 0 can match at the start alone, which makes this a prefix check.
  EXPECT_EQ(j["toolchain_version"].get<std::string>().rfind("gcc ", 0), 0u);
  EXPECT_EQ(j["num_cpu"], 6);
  // Keys keep the order of the record; sorted by name, "arch" would come first.
  EXPECT_EQ(j.begin().key(), "os");
}

}  // namespace
}  // namespace kestrowan::core
