#pragma once
// One document handed over by the page (PDF, Word, PowerPoint, Excel, HWP/HWPX) to a PDF and
// one PNG image per page, each chain picked by the file's extension; and the HWP page chain
// with its fallbacks. None of the bound operations fails the call.
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "documents/hwp_sender.h"
#include "documents/office_convert.h"
#include "platform/pdf_renderer.h"

namespace kestrowan::documents {

inline constexpr const char* kNoPageImages = "페이지 이미지를 생성하지 못했습니다";
inline constexpr const char* kPdfTempFileFailed = "임시 파일 저장 실패";
inline constexpr const char* kUnsupportedFormat = "지원하지 않는 파일 형식: ";
inline constexpr const char* kHwpToPdfTimedOut = "HWP→PDF 변환 시간 초과";

struct PdfConvertResult {
  bool success = false;
  std::string pdf_base64;
  std::vector<std::string> pages;  // written as null when empty
  std::string error;
};
void to_json(base::Json& j, const PdfConvertResult& r);
// page_count is the number of pages; pages is null when there is none.
KESTROWAN_RECORD_SHAPE(PdfConvertResult, base::key<bool>("success"), base::key<std::string>("pdf_base64"),
                       base::literalKey("pages", "string[] | null"), base::key<size_t>("page_count"),
                       base::optionalKey<std::string>("error"))

struct HwpPagesResult {
  bool success = false;
  std::vector<std::string> pages;  // written as null when empty
  std::string error;
};
void to_json(base::Json& j, const HwpPagesResult& r);
KESTROWAN_RECORD_SHAPE(HwpPagesResult, base::key<bool>("success"), base::literalKey("pages", "string[] | null"),
                       base::key<size_t>("page_count"), base::optionalKey<std::string>("error"))

// The waits of the page chain; tests shorten them.
struct PageChainTiming {
  std::chrono::milliseconds hwp_deadline{std::chrono::seconds(120)};
  int copy_attempts = 20;
  std::chrono::milliseconds copy_wait{300};
  int read_attempts = 5;
  std::chrono::milliseconds read_wait{200};
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// Base64 of every image the render lines name ("PAGE:<path>"), in their order; when they name
// none, of the folder's page_*.png by name. Files of 100 bytes or less count as missing.
std::vector<std::string> pagesFromRenderOutput(const std::string& output, const std::filesystem::path& out_dir,
                                               const PageChainTiming& timing);

class PdfPages {
 public:
  PdfPages(HwpTaskSender& sender, platform::PdfRenderer& renderer, OfficeConvert& office,
           std::filesystem::path temp_dir = std::filesystem::temp_directory_path(), PageChainTiming timing = {})
      : sender_(sender), renderer_(renderer), office_(office), temp_dir_(std::move(temp_dir)), timing_(std::move(timing)) {}

  PdfConvertResult ConvertToPdfAndImages(const std::string& inputName, const std::string& inputBase64);
  HwpPagesResult ConvertHwpToPages(const std::string& inputName, const std::string& inputBase64);

  std::string convertHwpToPdf(const std::filesystem::path& input, const std::filesystem::path& output);
  // A document stopped for its size or time has no fallback: `refused` (when given) says why.
  // `write_failure` gets the reason when a step could not write for want of room (or the copy
  // for rendering could not be written).
  std::vector<std::string> extractHwpPages(const std::filesystem::path& input, const std::filesystem::path& out_dir,
                                           std::string* refused = nullptr, std::string* write_failure = nullptr);
  std::vector<std::string> extractHwpPagesDirect(const std::filesystem::path& input,
                                                 const std::filesystem::path& out_dir, std::string* write_failure = nullptr);
  // `refused` gets the renderer's reason when it refused the document (no pages then).
  std::vector<std::string> renderPdfToPages(const std::filesystem::path& pdf, const std::filesystem::path& out_dir,
                                            std::string* refused = nullptr);

 private:
  HwpTaskSender& sender_;
  platform::PdfRenderer& renderer_;
  OfficeConvert& office_;
  const std::filesystem::path temp_dir_;
  const PageChainTiming timing_;
};

}  // namespace kestrowan::documents
