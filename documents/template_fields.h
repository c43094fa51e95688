#pragma once
// The operations behind the HWP auto-fill page: the template and target dialogs, a template's
// fields and an HWPX fill through the quenlo filler, previews of a filled template, opening a
// template in its own application, and a file's modification time. Only OpenFileNatively
// fails the call.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/record.h"
#include "core/app_state.h"
#include "documents/hwp_fill.h"
#include "documents/quenlo_scripts.h"
#include "platform/opener.h"

namespace kestrowan::documents {

// The quenlo filler's answers as the page reads them: the filler's own output passed on, which
// may leave any key out (or not be JSON at all), or a failure said here with `error`.
struct QuenloField {
  std::string label;
  std::string name;
};
KESTROWAN_RECORD_OUT(QuenloField, (label, omitted), (name, omitted))
struct QuenloFieldsAnswer {
  std::string error;
  std::vector<QuenloField> fields;
  bool success = false;
};
KESTROWAN_RECORD_OUT(QuenloFieldsAnswer, (error, omitted), (fields, omitted), (success, omitted))
struct QuenloFillAnswer {
  std::string error;
  bool success = false;
  std::vector<std::string> unmatched;
};
KESTROWAN_RECORD_OUT(QuenloFillAnswer, (error, omitted), (success, omitted), (unmatched, omitted))

inline constexpr const char* kTemplateDialogTitle = "HWP 서식 파일 선택";
inline constexpr const char* kTemplateFilterName = "한글 문서 (*.hwp, *.hwpx)";
inline constexpr const char* kTemplateFilterPattern = "*.hwp;*.hwpx";
inline constexpr const char* kTargetDialogTitle = "저장할 경로 선택";
inline constexpr const char* kTargetDefaultName = "AI작성_결과.hwp";
inline constexpr const char* kTargetFilterName = "한글 문서 (*.hwp)";
inline constexpr const char* kTargetFilterPattern = "*.hwp";
inline constexpr const char* kFieldsRunFailed = "명령어 실행 중 오류 발생: ";
inline constexpr const char* kFillerRunFailed = "템플릿 생성 실패: ";
inline constexpr const char* kValuesFileFailed = "{\"success\":false, \"error\":\"Temp JSON 생성 실패\"}";
inline constexpr const char* kPreviewCopyFailed = "미리보기 파일 생성 실패";
inline constexpr const char* kPreviewFillFailed = "채우기 오류: ";
inline constexpr const char* kPreviewValuesInvalid = "변수 파싱 실패";

// The filler's answer from its output: from the first "{" on; the whole output when there is
// none or it is the very first character.
std::string fillerAnswer(const std::string& output);

class TemplateFields {
 public:
  TemplateFields(const core::AppState& state, const QuenloScripts& quenlo, HwpFill& fill, platform::Opener& opener,
                 std::filesystem::path temp_dir = std::filesystem::temp_directory_path())
      : state_(state), quenlo_(quenlo), fill_(fill), opener_(opener), temp_dir_(std::move(temp_dir)) {}

  std::string SelectTemplateFile();
  std::string SelectSaveFile();
  std::string ExtractHwpFields(const std::string& templatePath);
  std::string FillHwpxWithQuenlo(const std::string& templatePath, const std::string& targetPath,
                                 const std::string& jsonValues);
  LocalHwpInfo PreviewHwpx(const std::string& templatePath, const std::string& jsonValues);
  LocalHwpInfo PreviewHwp(const std::string& templatePath, const std::string& jsonValues);
  void OpenFileNatively(const std::string& path);
  int64_t GetFileModTimeMs(const std::string& path);

 private:
  const core::AppState& state_;
  const QuenloScripts& quenlo_;
  HwpFill& fill_;
  platform::Opener& opener_;
  const std::filesystem::path temp_dir_;
};

}  // namespace kestrowan::documents
