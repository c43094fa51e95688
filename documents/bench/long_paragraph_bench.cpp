// Layout of one 120,000-character Korean paragraph without a blank, beside the floor: the same
// characters with a blank after every eighth, which breaks into lines the ordinary way. Prints
// both times (PDF included) and their ratio.
//
//   build/documents/bench/long_paragraph_bench [characters] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/bench/median_ms.h"
#include "hwp/hwpx_document.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"

namespace {

using namespace kestrowan;

std::string document(const std::string& text) {
  return hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/section0.xml", R"(<hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p"><hp:p><hp:run charPrIDRef="0"><hp:t>)" + text +
                                     "</hp:t></hp:run></hp:p></hs:sec>"}});
}

// Lays the paragraph out and writes the PDF; the PDF's size, so nothing is optimised away.
size_t layOut(const std::string& archive, int& pages) {
  std::optional<hwp::HwpxDocument> doc = hwp::HwpxDocument::fromBytes(archive);
  if (!doc) std::abort();
  hwp::HwpxLayout layout(*doc);
  pages = layout.pageCount();
  return layout.pdf().value_or("").size();
}

}  // namespace

int main(int argc, char** argv) {
  const int characters = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 120000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string syllables[] = {"가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "학", "교"};
  std::string unbroken, blanks;
  for (int i = 0; i < characters; ++i) {
    unbroken += syllables[i % 12];
    blanks += syllables[i % 12];
    if (i % 8 == 7) blanks += ' ';
  }
  const std::string unbroken_doc = document(unbroken), blanks_doc = document(blanks);
  int unbroken_pages = 0, blank_pages = 0;
  const double floor_ms = bench::medianMs(rounds, [&] { layOut(blanks_doc, blank_pages); });
  const double run_ms = bench::medianMs(rounds, [&] { layOut(unbroken_doc, unbroken_pages); });
  std::printf("layout of %d characters without blanks: %.0f ms, %d pages\n", characters, run_ms, unbroken_pages);
  std::printf("floor, the same with a blank every 8:  %.0f ms, %d pages\n", floor_ms, blank_pages);
  std::printf("ratio: %.2f (aim: within 2)\n", run_ms / floor_ms);
  return 0;
}
