// Hostile HWPX archives: each is refused at open, quickly and without building its tree, or read
// within bounds; a document just inside the bounds still works end to end.
#include <gtest/gtest.h>

#include <chrono>

#include "hwp/hwpx_document.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"

namespace kestrowan::hwp {
namespace {

// The body lands directly under the section's root element. The default header defines no shapes,
// so runs that refer to shape 0 find nothing there.
std::string withSection(const std::string& body, const std::string& header = "<hh:head xmlns:hh=\"urn:h\"/>") {
  return testing::makeArchive({{"mimetype", "application/hwp+zip"},
                               {"Contents/header.xml", header},
                               {"Contents/section0.xml", R"(<hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" + body + "</hs:sec>"}});
}

// Changes one bound, chosen by member pointer, and leaves the others at their defaults, so a case
// can fail just on the bound it names.
HwpxLimits with(size_t HwpxLimits::*field, size_t value) {
  HwpxLimits limits;
  limits.*field = value;
  return limits;
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A run whose text holds `depth` nested empty elements.
std::string nested(size_t depth) {
  return R"(<hp:p><hp:run charPrIDRef="0"><hp:t>앞)" + repeat("<hp:x>", depth) + "속" + repeat("</hp:x>", depth) +
         "뒤</hp:t></hp:run></hp:p>";
}

TEST(HwpxLimits, HostileArchivesAreRefusedQuickly) {
  struct Case {
    const char* name;
    std::string bytes;
    HwpxLimits limits;
  } cases[] = {
      {"200,000 nested elements in a text run", withSection(nested(200000)), {}},
      {"nesting one level past the bound", withSection(nested(kHwpxMaxDepth)), {}},
      {"a million empty elements", withSection(repeat("<hp:e/>", 1000000)), {}},
      {"a part past its expanded size", withSection(std::string(2u << 20, ' ')), with(&HwpxLimits::part_bytes, 1u << 20)},
      {"too many entries", [] {
         testing::ArchiveEntries entries{{"mimetype", "application/hwp+zip"}, {"Contents/section0.xml", "<s/>"}};
         for (int i = 0; i < 101; ++i) entries.push_back({"BinData/" + std::to_string(i), "x"});
         return testing::makeArchive(entries);
       }(), with(&HwpxLimits::entries, 100)},
  };
  for (const Case& c : cases) {
    // The archives were built with the table, so the clock covers opening alone.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(HwpxDocument::fromBytes(c.bytes, c.limits)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
  }
}

TEST(HwpxLimits, DeepButBoundedNestingIsReadLaidOutAndEdited) {
  std::optional<HwpxDocument> doc = HwpxDocument::fromBytes(withSection(nested(kHwpxMaxDepth - 8)));
  ASSERT_TRUE(doc);
  // Text inside unknown elements belongs to the run, in document order.
  EXPECT_EQ(doc->text(), "앞속뒤\r\n");
  // The result is the number of replacements, so the one match must be found at the bottom of the
  // nest.
  EXPECT_EQ(doc->replaceAll("속", "안", true), 1);
  HwpxLayout layout(*doc);
  EXPECT_EQ(layout.pageCount(), 1);
  EXPECT_TRUE(layout.pdf());
  EXPECT_TRUE(doc->toBytes());
}

// The header holds 100,000 elements that are never closed, so it is both deep and malformed. The
// document must still open, and the layout must manage without any shapes from it.
TEST(HwpxLimits, AHostileHeaderIsIgnoredNotFollowed) {
  std::optional<HwpxDocument> doc =
      HwpxDocument::fromBytes(withSection(R"(<hp:p><hp:run><hp:t>본문</hp:t></hp:run></hp:p>)",
                                          "<hh:head xmlns:hh=\"urn:h\">" + repeat("<a>", 100000) + "</hh:head>"));
  ASSERT_TRUE(doc);
  HwpxLayout layout(*doc);
  EXPECT_EQ(layout.pageCount(), 1);
}

}  // namespace
}  // namespace kestrowan::hwp
