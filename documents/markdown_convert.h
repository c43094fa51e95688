#pragma once
// The text of a document for the knowledge base, by its extension: the quenlo parser first
// (HWP, HWPX, PDF and the PDFs made from Word and PowerPoint files), then the built-in PDF
// text or the HWP worker's text; ODT read from its XML; plain text as it is. None of the bound
// operations fails the call.
#include <filesystem>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/record.h"
#include "documents/engine_commands.h"
#include "documents/hwp_convert.h"
#include "documents/odt_text.h"
#include "documents/office_convert.h"
#include "documents/quenlo_scripts.h"
#include "platform/document_engine.h"

namespace kestrowan::documents {

inline constexpr const char* kMdDecodeFailed = "디코딩 실패";
inline constexpr const char* kMdUnsupported = "지원하지 않는 파일 형식입니다: ";
inline constexpr const char* kMdTempCreateFailed = "임시 파일 생성 실패";
inline constexpr const char* kMdTempWriteFailed = "임시 파일 쓰기 실패";
inline constexpr const char* kMdQuenloFailed = "Quenlo 오류: ";
inline constexpr const char* kMdQuenloEmpty = "추출된 내부 텍스트가 없습니다";
inline constexpr const char* kPdfDecodeFailed = "PDF 데이터 디코딩 실패";
inline constexpr const char* kPdfReaderFailed = "PDF 리더를 초기화할 수 없습니다.";
inline constexpr const char* kPdfTextFailed = "PDF 텍스트를 추출하는 중 오류가 발생했습니다.";

struct ConvertToMarkdownResult {
  bool success = false;
  std::string text;
  std::string error;
};
KESTROWAN_RECORD(ConvertToMarkdownResult, success, text, (error, omitted))

// The text of an ODT file held in memory, read by `engine`.
ConvertToMarkdownResult odtText(platform::DocumentEngine& engine, const std::string& bytes);

class MarkdownConvert {
 public:
  MarkdownConvert(OfficeConvert& office, HwpConvert& hwp, const QuenloScripts& quenlo, const EngineCommands& engine,
                  std::filesystem::path temp_dir = std::filesystem::temp_directory_path())
      : office_(office), hwp_(hwp), quenlo_(quenlo), engine_(engine), temp_dir_(std::move(temp_dir)) {}

  ConvertToMarkdownResult ConvertToMarkdown(const std::string& filename, const std::string& base64data);
  ConvertToMarkdownResult ConvertWithQuenlo(const std::string& filename, const std::string& base64data);
  ConvertToMarkdownResult ConvertOdtToText(const std::string& data);
  ConvertToMarkdownResult ConvertPdfToText(const std::string& base64data);

 private:
  // The text of a document by an engine command ("odt", "pdftext") in a child.
  ConvertToMarkdownResult engineText(const char* command, const std::string& bytes, const std::string& suffix);
  // The parser's answer, and whether it stopped at a limit (then no other extractor follows).
  std::pair<ConvertToMarkdownResult, bool> parseWithQuenlo(const std::string& filename, const std::string& base64data);
  ConvertToMarkdownResult officeThroughPdf(const std::string& filename, const std::string& base64data, bool slides);

  OfficeConvert& office_;
  HwpConvert& hwp_;
  const QuenloScripts& quenlo_;
  const EngineCommands& engine_;
  const std::filesystem::path temp_dir_;
};

}  // namespace kestrowan::documents
