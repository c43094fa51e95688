// ConvertToPdfAndImages of a 10-page PDF and of a 10-page DOCX, beside a floor: the same
// renderer (and, for the DOCX, the same LibreOffice run) called directly, without the folders,
// the copies and Base64.
//
//   build/documents/bench/page_images_bench [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "documents/bench/median_ms.h"
#include "documents/pdf_pages.h"
#include "tests/fakes/test_office.h"
#include "tests/fakes/test_pdf.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrowan;
using bench::medianMs;

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so such an argument, like 0 or a negative one,
  // runs one round; medianMs needs at least one time to take a median from.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // The process id in the name keeps two benchmarks running at once out of each other's folder.
  const fs::path scratch = fs::temp_directory_path() / ("page_images_bench_" + std::to_string(::getpid()));
  fs::create_directories(scratch);

  // Locals are destroyed in reverse order, so pages goes before the office, renderer and sender it
  // was built with, and the queue goes last.
  documents::HwpTaskQueue queue{1};
  documents::HwpTaskSender sender(queue);
  platform::PopplerPdfRenderer renderer;
  platform::LibreOfficeConverter converter;
  documents::OfficeConvert office(converter);
  documents::PdfPages pages(sender, renderer, office);

  const std::string pdf = kestrowan::testing::makePdf(10);
  const std::string pdf64 = base::base64Encode(pdf);
  size_t count = 0;
  // The Base64 text is made beforehand, so its encoding is not in the time. A failed round is
  // reported but still counts in the median, and count keeps the last round's pages.
  const double pdf_ms = medianMs(rounds, [&] {
    documents::PdfConvertResult r = pages.ConvertToPdfAndImages("bench.pdf", pdf64);
    if (!r.success) std::fprintf(stderr, "pdf failed: %s\n", r.error.c_str());
    count = r.pages.size();
  });
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the renderer reads it.
  std::ofstream(scratch / "floor.pdf", std::ios::binary) << pdf;
  const double pdf_floor = medianMs(rounds, [&] { renderer.render(scratch / "floor.pdf", scratch); });
  std::printf("PDF of 10 pages:  ConvertToPdfAndImages %8.1f ms (%zu pages)  floor %8.1f ms  ratio %.2f\n", pdf_ms,
              count, pdf_floor, pdf_ms / pdf_floor);

  if (converter.available("word")) {
    const std::string docx = kestrowan::testing::makeDocx(10);
    const std::string docx64 = base::base64Encode(docx);
    const double docx_ms = medianMs(rounds, [&] {
      documents::PdfConvertResult r = pages.ConvertToPdfAndImages("bench.docx", docx64);
      if (!r.success) std::fprintf(stderr, "docx failed: %s\n", r.error.c_str());
      count = r.pages.size();
    });
    std::ofstream(scratch / "floor.docx", std::ios::binary) << docx;
    // The renderer reads the PDF that the conversion has just written, so the two steps keep this
    // order, and both are in the floor's time.
    const double docx_floor = medianMs(rounds, [&] {
      converter.convert("word", scratch / "floor.docx", scratch / "floor_docx.pdf");
      renderer.render(scratch / "floor_docx.pdf", scratch);
    });
    std::printf("DOCX of 10 pages: ConvertToPdfAndImages %8.1f ms (%zu pages)  floor %8.1f ms  ratio %.2f\n", docx_ms,
                count, docx_floor, docx_ms / docx_floor);
  } else {
    std::printf("DOCX: LibreOffice is not installed\n");
  }
  std::printf("median of %d rounds; floor: the same LibreOffice run and renderer called directly\n", rounds);
  fs::remove_all(scratch);
  return 0;
}
