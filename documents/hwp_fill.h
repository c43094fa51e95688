#pragma once
// Templates with placeholders filled by the word processor's automation: a template's text,
// markers and page images, a fill of named fields and markers from a map of values, and one
// text put at the first placeholder or at the end. Every automation step runs as one job on
// the HWP worker; the template itself is opened and never changed.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "documents/hwp_convert.h"
#include "documents/hwp_jobs.h"
#include "documents/pdf_pages.h"

namespace kestrowan::documents {

inline constexpr const char* kFillFileMissing = "파일을 찾을 수 없습니다";
inline constexpr const char* kFillFileUnreadable = "파일을 읽을 수 없습니다";
inline constexpr const char* kFillPreviewFailed = "미리보기 생성 실패: ";
inline constexpr const char* kFillTemplateUnopened = "서식 파일을 열 수 없습니다";
inline constexpr const char* kFillInternalError = "내부 에러";
inline constexpr const char* kFillSaveFailed = "저장 실패";
inline constexpr const char* kFillApiUnavailable = "HWP 내부 API 초기화 실패";
inline constexpr const char* kFillResultUnsaved = "결과 파일을 저장하지 못했습니다";
inline constexpr const char* kFillAppendHeading = "[AI 자동 채우기 결과]";

struct FillHwpTemplateResult {
  bool success = false;
  std::string error;
  // Keys of the values that found no place in a saved fill.
  std::vector<std::string> unmatched;
};
KESTROWAN_RECORD(FillHwpTemplateResult, success, (error, omitted), (unmatched, omitted))

struct LocalHwpInfo {
  bool success = false;
  std::vector<std::string> pages;      // written as null when empty
  std::vector<std::string> extracted;  // written as null when empty
  std::string text;
  std::string error;
};
KESTROWAN_RECORD(LocalHwpInfo, success, (pages, null), (extracted, null), (text, omitted), (error, omitted))

// Every {{...}} marker whole with its braces, once each, in the order of first appearance.
std::vector<std::string> collectMarkers(const std::string& text);
// The leftmost of the five placeholder kinds; where two start at one place the earlier kind wins.
std::optional<std::string> leftmostPlaceholder(const std::string& text);
// CR LF to LF, then every LF to CR LF: the word processor's paragraph break.
std::string normaliseLineBreaks(const std::string& text);

// Where a value of the values map goes: a key written as a marker ("{{...}}") replaces that
// marker alone; any other key fills the fields of that name and replaces its "{{key}}" marker.
struct ValuePlace {
  std::string field;  // empty: no field
  std::string marker;
};
ValuePlace valuePlace(const std::string& key);
// "HWPX" when the lower-case extension is exactly ".hwpx", otherwise "HWP".
std::string templateOpenFormat(const std::string& path);

using FillSleeper = std::function<void(std::chrono::milliseconds)>;

class HwpFill {
 public:
  HwpFill(HwpJobs& jobs, HwpConvert& convert, PdfPages& pages, FillSleeper sleep = defaultSleep)
      : jobs_(jobs), convert_(convert), pages_(pages), sleep_(std::move(sleep)) {}

  LocalHwpInfo LoadLocalHwpInfo(const std::string& path);
  FillHwpTemplateResult FillHwpTemplateMulti(const std::string& templatePath,
                                             const std::map<std::string, std::string>& values,
                                             const std::string& outputPath);
  FillHwpTemplateResult FillHwpTemplate(const std::string& templatePath, const std::string& content,
                                        const std::string& outputPath);

 private:
  static void defaultSleep(std::chrono::milliseconds d);
  FillHwpTemplateResult answer(const std::string& job_error, std::vector<std::string> unmatched = {}) const;

  HwpJobs& jobs_;
  HwpConvert& convert_;
  PdfPages& pages_;
  const FillSleeper sleep_;
};

}  // namespace kestrowan::documents
