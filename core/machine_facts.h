/*
 * Declares the records that go out as JSON, the scoring functions behind the grade and the class
 * that fills the records from the platform interfaces. The scoring functions depend on their
 * arguments alone, so they can be checked without a computer to probe. Readings pass from
 * MachineInfo into AIBenchmark, are scored there, and the scores select a Grade whose texts are
 * copied into the same record.
 */
#pragma once
// Facts about the teacher's computer for the AI diagnosis card and the PC asset page: the
// local-AI readiness grade, renaming the computer, and the platform the program runs on.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "platform/computer_name.h"
#include "platform/machine_info.h"

namespace kestrowan::core {

inline constexpr char kUnknownFact[] = "알 수 없음";
inline constexpr char kRenameEmptyName[] = "새 컴퓨터 이름을 입력해주세요";
inline constexpr char kRenameTooLong[] = "컴퓨터 이름은 최대 15자 이하여야 합니다";
inline constexpr char kRenamed[] = "컴퓨터 이름이 변경되었습니다 (재부팅 후 적용됩니다).";
inline constexpr char kRenamedInRegistry[] = "레지스트리 컴퓨터 이름이 변경되었습니다 (재부팅 후 적용됩니다).";
// Ends in a colon and a blank because the failing step's error text is appended.
inline constexpr char kRenameFailed[] = "컴퓨터 이름을 변경할 수 없습니다 (관리자 권한 필요): ";
inline constexpr char kRenameBadCharacters[] =
    "컴퓨터 이름에는 글자, 숫자, 하이픈(-)만 쓸 수 있으며 하이픈으로 시작하거나 끝날 수 없습니다";
inline constexpr size_t kMaxComputerNameBytes = 15;

// The defaults are the lowest scores and the worst grade, so an unfilled record never looks
// capable.
struct AIBenchmark {
  std::string hostname;
  std::string ip_address;
  std::string cpu_name;
  int cpu_cores = 1;
  int cpu_threads = 1;
  double ram_total_gb = 0;
  double ram_free_gb = 0;
  std::string gpu_name;
  int64_t gpu_memory_mb = 0;
  double disk_free_gb = 0;
  std::string mac_address;
  int cpu_score = 10;
  int ram_score = 10;
  int gpu_score = 0;
  int disk_score = 10;
  int grade = 6;
  std::string grade_label;
  std::string grade_desc;
  std::string recomm_model;
  // No value becomes null in the JSON, which keeps a missing list apart from an empty one.
  std::optional<std::vector<std::string>> printers;
  std::optional<std::vector<std::string>> monitors;
};
// The order of this list is the order of the JSON keys.
KESTROWAN_RECORD(AIBenchmark, hostname, ip_address, cpu_name, cpu_cores, cpu_threads, ram_total_gb, ram_free_gb,
                 gpu_name, gpu_memory_mb, disk_free_gb, mac_address, cpu_score, ram_score, gpu_score, disk_score,
                 grade, grade_label, grade_desc, recomm_model, printers, monitors)

struct SystemInfo {
  std::string os;
  std::string arch;
  std::string toolchain_version;
  int num_cpu = 1;
};
KESTROWAN_RECORD(SystemInfo, os, arch, toolchain_version, num_cpu)

int cpuScore(int logical_processors);
int ramScore(double ram_total_gb);
int gpuScore(int64_t gpu_memory_mb);
int diskScore(double disk_free_gb);

struct Grade {
  int grade;
  const char* label;
  const char* desc;
  const char* model;
};
// The first row whose bound the weighted total reaches.
const Grade& gradeFor(int ram_score, int gpu_score, int cpu_score, int disk_score);

// Holds both interfaces by reference and owns neither, so they must outlive it.
class MachineFacts {
 public:
  MachineFacts(platform::MachineInfo& info, platform::ComputerName& name) : info_(info), name_(name) {}

  AIBenchmark GetAIBenchmark();
  // Returns the text to show on success; a refused name or a failed rename throws OpError with the
  // text instead.
  std::string RenameComputer(std::string newName);
  SystemInfo GetSystemInfo();

 private:
  platform::MachineInfo& info_;
  platform::ComputerName& name_;
};

}  // namespace kestrowan::core
