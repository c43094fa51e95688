#pragma once
// The bound conversions of an HWP or HWPX document held in memory, handed to the HWP worker
// through a temporary folder of their own, and the check for the word processor. None of them
// fails the call: each answers with its result record.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/json.h"
#include "documents/hwp_sender.h"
#include "hwp/hwp_automation.h"

namespace kestrowan::documents {

inline constexpr const char* kHwpDecodeFailed = "데이터 디코딩 실패";
inline constexpr const char* kHwpTempFolderFailed = "임시 폴더 생성 실패";
inline constexpr const char* kHwpConvertTimedOut = "변환 시간 초과";
inline constexpr const char* kHwpOutputUnreadable = "변환된 파일 읽기 실패: ";
inline constexpr const char* kHwpTextTimedOut = "텍스트 추출 시간 초과";
inline constexpr const char* kHwpTextUnreadable = "텍스트 읽기 실패";
inline constexpr std::chrono::seconds kHwpConvertDeadline{60};

struct HwpConvertResult {
  bool success = false;
  std::string file_name;
  std::string data;
  int64_t size = 0;
  std::string error;
};
void to_json(base::Json& j, const HwpConvertResult& r);

struct HwpTextResult {
  bool success = false;
  std::string text;
  std::string error;
};
void to_json(base::Json& j, const HwpTextResult& r);

// Written with its keys in alphabetical order, as a map is.
struct HancomAvailability {
  bool installed = false;
  std::string path;
  std::string version;
};
void to_json(base::Json& j, const HancomAvailability& a);

using EnvReader = std::function<std::string(const std::string&)>;
std::string processEnv(const std::string& name);

class HwpConvert {
 public:
  HwpConvert(HwpTaskSender& sender, hwp::HwpAutomation& automation,
             std::filesystem::path temp_dir = std::filesystem::temp_directory_path(), EnvReader env = processEnv)
      : sender_(sender), automation_(automation), temp_dir_(std::move(temp_dir)), env_(std::move(env)) {}

  HwpConvertResult ConvertHwp(const std::string& inputName, const std::string& inputBase64, const std::string& outputType);
  HwpTextResult ConvertHwpToText(const std::string& inputName, const std::string& inputBase64);
  HancomAvailability CheckHancom();

 private:
  HwpTaskSender& sender_;
  hwp::HwpAutomation& automation_;
  const std::filesystem::path temp_dir_;
  const EnvReader env_;
};

}  // namespace kestrowan::documents
