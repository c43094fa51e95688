#pragma once
// Renders every page of a PDF file to "page_0001.png", "page_0002.png", ... in a folder and
// answers in the page-render script's line form, so one parser reads both forms:
//   PAGECOUNT:<n>    PAGE:<full path of the page image>    ERROR:<message>
// Pages written before a failure stay valid.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrowan::platform {

struct PdfRenderRun {
  std::string error;   // empty when the run ended well
  std::string output;  // the lines above, "\n"-separated
};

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

// In process with poppler, at the HWPX engine's page-image resolution.
class PopplerPdfRenderer : public PdfRenderer {
 public:
  PdfRenderRun render(const std::filesystem::path& pdf, const std::filesystem::path& out_dir) override;
};

// The Windows form: the script run by PowerShell with the paths only as its named parameters.
const std::string& windowsPageRenderScript();
std::vector<std::string> windowsPageRenderArgv(const std::filesystem::path& script, const std::filesystem::path& pdf,
                                               const std::filesystem::path& out_dir);

}  // namespace kestrowan::platform
