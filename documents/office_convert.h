#pragma once
// Word, Excel and PowerPoint files held in memory to PDF, and whether Excel and PowerPoint can
// be driven at all. None of them fails the call: each answers with its result record.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "documents/hwp_convert.h"
#include "platform/office_converter.h"

namespace kestrowan::documents {

inline constexpr const char* kOfficeTempFileFailed = "임시 파일 생성 실패";
inline constexpr const char* kOfficeResultUnreadable = "변환 결과 파일 읽기 실패";

// A converted file as Base64: the one record of every conversion, the word processor's too.
using OfficeConvertResult = HwpConvertResult;

struct OfficeStatus {
  bool excel = false;
  bool powerpoint = false;
};
KESTROWAN_RECORD(OfficeStatus, excel, powerpoint)

// The last path element without its extension, plus ".pdf".
std::string officePdfName(const std::string& input_name);
// The converter's output for a message: white space trimmed at both ends.
std::string trimOutput(const std::string& output);

class OfficeConvert {
 public:
  explicit OfficeConvert(platform::OfficeConverter& converter,
                         std::filesystem::path temp_dir = std::filesystem::temp_directory_path())
      : converter_(converter), temp_dir_(std::move(temp_dir)) {}

  OfficeConvertResult ConvertWordToPdf(const std::string& inputName, const std::string& inputBase64);
  OfficeConvertResult ConvertExcelToPdf(const std::string& inputName, const std::string& inputBase64);
  OfficeConvertResult ConvertPptToPdf(const std::string& inputName, const std::string& inputBase64);
  OfficeConvertResult convertOfficeDoc(const std::string& inputName, const std::string& inputBase64,
                                       const platform::OfficeKind& kind);
  OfficeStatus CheckOfficeStatus();
  // Answered as the word processor's check is, for Excel alone.
  HancomAvailability CheckExcel();
  // The stricter workbook conversion of the page images; the error text, empty on success.
  std::string convertExcelToPdfDirect(const std::filesystem::path& input, const std::filesystem::path& output);

 private:
  platform::OfficeConverter& converter_;
  const std::filesystem::path temp_dir_;
};

}  // namespace kestrowan::documents
