/*
 * Turns readings of the computer into a readiness grade, renames the computer and names the
 * platform. A benchmark collects the readings from info_, puts a display text where a name or
 * address is blank, scores processor, memory, graphics and disk against threshold lists, and lets
 * the weighted total choose a row of the grade table. A rename checks the whole name before the
 * system is touched, and tries a second way of storing it when the first fails. Results are built
 * afresh on each call; the class holds nothing but its two platform references.
 */
#include "core/machine_facts.h"

#include <sys/utsname.h>

#include <initializer_list>

#include "base/utf8_text.h"
#include "core/op_error.h"

namespace kestrowan::core {
namespace {

// Best to worst. Row i belongs to kGradeBounds[i], and the last row has no bound because it takes
// whatever reaches none, so this table must stay one row longer than the bounds.
constexpr Grade kGrades[] = {
    {1, "최상", "대용량 모델(12B+)도 원활하게 실행 가능합니다.", "qwen2.5:14b"},
    {2, "우수", "중형 모델(4B~8B)을 쾌적하게 사용할 수 있습니다.", "qwen2.5:7b"},
    {3, "양호", "소형 모델(4B 이하)을 사용할 수 있습니다.", "qwen2.5:1.5b"},
    {4, "보통", "경량 모델(3B 이하)만 사용 가능하며, 응답이 느릴 수 있습니다.", "qwen2.5:1.5b"},
    {5, "부족", "초경량 모델만 제한적으로 사용 가능합니다. RAM 확장을 권장합니다.", "qwen2.5:0.5b"},
    {6, "부적합", "현재 사양으로는 로컬 AI 실행이 어렵습니다.", ""},
};
constexpr double kGradeBounds[] = {85, 70, 55, 40, 25};

struct Threshold {
  double at_least;
  int score;
};

// The score of the first threshold the value reaches, tried from the top.
int firstReached(double value, std::initializer_list<Threshold> thresholds, int lowest) {
  // The list must run from high to low: 8 processors miss 16 and 12 and stop at 8 with 70, while a
  // rising list would stop them at 4 with 30.
  for (const Threshold& t : thresholds) {
    if (value >= t.at_least) return t.score;
  }
  return lowest;
}

std::string orUnknown(std::string text) { return text.empty() ? kUnknownFact : text; }

// Go's names for the architectures the program is built for.
std::string machineArch() {
  utsname u{};
  if (::uname(&u) != 0) return "unknown";
  const std::string machine = u.machine;
  if (machine == "x86_64") return "amd64";
  if (machine == "aarch64") return "arm64";
  if (machine == "i686" || machine == "i386") return "386";
  // A machine name without a mapping is passed on as the system gives it.
  return machine;
}

}  // namespace

int cpuScore(int n) { return firstReached(n, {{16, 100}, {12, 85}, {8, 70}, {6, 50}, {4, 30}}, 10); }

int ramScore(double gb) { return firstReached(gb, {{32, 100}, {24, 85}, {16, 70}, {12, 50}, {8, 30}}, 10); }

// "Above 0" is "at least 1" for whole mebibytes.
int gpuScore(int64_t mb) {
  // No graphics memory scores 0, where the other three scores bottom out at 10.
  return firstReached(static_cast<double>(mb), {{8000, 100}, {6000, 85}, {4000, 70}, {2000, 50}, {1, 30}}, 0);
}

int diskScore(double gb) { return firstReached(gb, {{50, 100}, {30, 80}, {15, 60}, {5, 30}}, 10); }

const Grade& gradeFor(int ram, int gpu, int cpu, int disk) {
  // The weights add up to 1, so the total stays on the 0 to 100 scale of the scores. Scores of 50,
  // 70, 70 and 100 give 17.5 + 21 + 17.5 + 10 = 66, which misses 70 and reaches 55: grade 3.
  const double total = 0.35 * ram + 0.30 * gpu + 0.25 * cpu + 0.10 * disk;
  for (size_t i = 0; i < std::size(kGradeBounds); ++i) {
    // The weights are not exact in binary, so a total meant to reach a bound may fall a hair short.
    if (total + 1e-9 >= kGradeBounds[i]) return kGrades[i];
  }
  return kGrades[std::size(kGrades) - 1];
}

AIBenchmark MachineFacts::GetAIBenchmark() {
  AIBenchmark b;
  b.hostname = orUnknown(info_.hostName());
  b.ip_address = orUnknown(info_.ipAddress());
  b.mac_address = orUnknown(info_.macAddress());
  const int threads = std::max(1, info_.logicalProcessors());
  b.cpu_threads = threads;
  // An estimate of two threads per core, not a reading: 8 threads give 4 cores, and a single
  // thread still gives 1.
  b.cpu_cores = std::max(1, threads / 2);
  b.cpu_name = info_.processorName();
  if (b.cpu_name.empty()) b.cpu_name = std::to_string(threads) + "-Thread CPU";
  const platform::MemoryFacts memory = info_.memory();
  // KiB to GiB. A machine sold with 16 GB may show 16567296 KiB, which is 15.8 and so scores as
  // 12, not as 16.
  b.ram_total_gb = double(memory.total_kib) / 1048576.0;
  b.ram_free_gb = double(memory.free_kib) / 1048576.0;
  const platform::GraphicsFacts graphics = info_.graphics();
  b.gpu_name = orUnknown(graphics.name);
  b.gpu_memory_mb = graphics.memory_mib;
  b.disk_free_gb = double(info_.diskFreeBytes()) / double(1ULL << 30);

  b.cpu_score = cpuScore(threads);
  b.ram_score = ramScore(b.ram_total_gb);
  b.gpu_score = gpuScore(b.gpu_memory_mb);
  b.disk_score = diskScore(b.disk_free_gb);
  // All four arguments are plain ints, so a swapped order would compile and quietly apply the
  // wrong weights.
  const Grade& grade = gradeFor(b.ram_score, b.gpu_score, b.cpu_score, b.disk_score);
  b.grade = grade.grade;
  b.grade_label = grade.label;
  b.grade_desc = grade.desc;
  b.recomm_model = grade.model;

  b.printers = info_.printers();
  b.monitors = info_.monitors();
  return b;
}

namespace {

// What a computer name can hold: Latin letters, Hangul syllables, digits and inner hyphens.
// Control characters and NULs would otherwise reach the renaming command and be cut or kept.
bool holdableComputerName(const std::string& name) {
  // front() and back() need a non-empty name; RenameComputer has refused empty ones by now.
  if (name.front() == '-' || name.back() == '-') return false;
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
      ++i;
      continue;
    }
    // U+AC00..U+D7A3 in UTF-8: EA B0 80 .. ED 9E A3.
    if (i + 2 >= name.size()) return false;
    const auto b1 = static_cast<unsigned char>(name[i + 1]);
    const auto b2 = static_cast<unsigned char>(name[i + 2]);
    // Lead bytes EA to ED with two continuation bytes cover U+A000 to U+DFFF, wider than the
    // syllables, so the code point is checked as well.
    if (c < 0xEA || c > 0xED || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
    // EA B0 80 gives A000 + 0C00 + 0 = U+AC00, the first syllable.
    const char32_t cp = (char32_t(c & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
    if (cp < 0xAC00 || cp > 0xD7A3) return false;
    i += 3;
  }
  return true;
}

}  // namespace

std::string MachineFacts::RenameComputer(std::string newName) {
  const std::string name = base::trimSpace(newName);
  if (name.empty()) throw OpError(kRenameEmptyName);
  // Counted in bytes after trimming: 15 Latin letters fit, but no more than five Hangul syllables
  // of 3 bytes.
  if (name.size() > kMaxComputerNameBytes) throw OpError(kRenameTooLong);
  if (!holdableComputerName(name)) throw OpError(kRenameBadCharacters);
  const platform::RenameStep renamed = name_.rename(name);
  if (renamed.ok) return kRenamed;
  // Empty where the platform has no second way; the first step's error is then the one reported.
  const std::optional<platform::RenameStep> stored = name_.writeStoredName(name);
  if (stored && stored->ok) return kRenamedInRegistry;
  throw OpError(kRenameFailed + (stored ? stored->error : renamed.error));
}

SystemInfo MachineFacts::GetSystemInfo() {
  SystemInfo s;
  s.os = "linux";
  s.arch = machineArch();
  // __VERSION__ is fixed when the program is built, so this names the building compiler, not one
  // installed on the computer.
  s.toolchain_version = std::string("gcc ") + __VERSION__;
  s.num_cpu = std::max(1, info_.logicalProcessors());
  return s;
}

}  // namespace kestrowan::core
