#pragma once
// Renders every page of a PDF file to "page_0001.png", "page_0002.png", ... in a folder and
// answers in the page-render script's line form, so one parser reads both forms:
//   PAGECOUNT:<n>    PAGE:<full path of the page image>    ERROR:<message>
// Pages written before a failure stay valid.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrowan::platform {

struct PdfRenderRun {
  std::string error;   // empty when the run ended well
  std::string output;  // the lines above, "\n"-separated
  // With an error: why the document was refused, for the teacher (no pages are kept then).
  std::string reason;
};

inline constexpr int kMaxPdfPages = 500;
// All the page images of one document together; past it the run is refused.
inline constexpr uintmax_t kMaxPdfPageImagesBytes = 256ull << 20;
inline constexpr char kPdfReasonTooManyPages[] = "500쪽을 넘는 문서입니다";
inline constexpr char kPdfReasonTooLarge[] = "문서가 너무 커서 열 수 없습니다";
inline constexpr char kPdfReasonTimedOut[] = "시간 초과";

// One rendering call in the child; the document's whole budget of memory.
inline constexpr std::chrono::seconds kPdfRenderTimeLimit{120};
inline constexpr size_t kPdfRenderMemoryLimit = size_t{512} << 20;

class PdfRenderer {
 public:
  virtual ~PdfRenderer() = default;
  virtual PdfRenderRun render(const std::filesystem::path& pdf, const std::filesystem::path& out_dir) = 0;
};

// A page whose image would hold more pixels than this is refused: an A0 poster at the page-image
// resolution is about 35 million, a hostile page size could ask for gigabytes.
inline constexpr double kMaxPdfPagePixels = 50e6;

// "page_" + the page number from 1 in four digits + ".png".
std::string pdfPageImageName(int page_number);

// In process with poppler, at the HWPX engine's page-image resolution. A document of more than
// kMaxPdfPages pages, or whose images would pass kMaxPdfPageImagesBytes, is refused and its
// pages removed.
class PopplerPdfRenderer : public PdfRenderer {
 public:
  PdfRenderRun render(const std::filesystem::path& pdf, const std::filesystem::path& out_dir) override;
};

// Renders in a child process (`command` followed by the PDF and the folder, answering in the
// lines above and "REASON:<text>"), so a hostile document is stopped at the time and memory
// limits without holding the program; a stopped run's pages are removed.
class ChildPdfRenderer : public PdfRenderer {
 public:
  explicit ChildPdfRenderer(std::vector<std::string> command,
                            std::chrono::milliseconds time_limit = kPdfRenderTimeLimit,
                            size_t memory_limit = kPdfRenderMemoryLimit)
      : command_(std::move(command)), time_limit_(time_limit), memory_limit_(memory_limit) {}
  PdfRenderRun render(const std::filesystem::path& pdf, const std::filesystem::path& out_dir) override;

 private:
  const std::vector<std::string> command_;
  const std::chrono::milliseconds time_limit_;
  const size_t memory_limit_;
};

// Removes the page images ("page_*.png") of a refused run from the folder.
void removePageImages(const std::filesystem::path& out_dir);

// The Windows form: the script run by PowerShell with the paths only as its named parameters.
const std::string& windowsPageRenderScript();
std::vector<std::string> windowsPageRenderArgv(const std::filesystem::path& script, const std::filesystem::path& pdf,
                                               const std::filesystem::path& out_dir);

}  // namespace kestrowan::platform
