// The PDF page renderer's entry on arbitrary files: the bytes go to a file, as the program
// hands them over, and the pages land in a folder of the run that is emptied each time.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pdf_renderer.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pdf_fuzz_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path pdf = folder() / "in.pdf", pages = folder() / "pages";
  std::filesystem::remove_all(pages);
  std::filesystem::create_directories(pages);
  std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  kestrowan::platform::PopplerPdfRenderer renderer;
  (void)renderer.render(pdf, pages);
  return 0;
}
