#include "hwp/document_budget.h"

#include <gtest/gtest.h>

#include "hwp/engine_document.h"
#include "hwp/hwp5_hwpx_view.h"
#include "hwp/hwp5_test_fixture.h"
#include "hwp/hwpx_layout.h"
#include "hwp/hwpx_test_archive.h"

namespace kestrowan::hwp {
namespace {

std::string fixture(const std::string& name) { return testing::hwp5Fixture(KESTROWAN_HWP5_FIXTURES, name); }

std::string section(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hs:sec xmlns:hs=\"urn:s\" xmlns:hp=\"urn:p\">" + body + "</hs:sec>";
}

std::string paragraph(const std::string& text) {
  return "<hp:p><hp:run charPrIDRef=\"0\"><hp:t>" + text + "</hp:t></hp:run></hp:p>";
}

std::string hwpxOf(const std::vector<std::string>& sections) {
  testing::ArchiveEntries entries = {{"mimetype", "application/hwp+zip"},
                                     {"Contents/header.xml", "<?xml version=\"1.0\"?><hh:head xmlns:hh=\"urn:h\"/>"}};
  for (size_t i = 0; i < sections.size(); ++i) entries.push_back({"Contents/section" + std::to_string(i) + ".xml", sections[i]});
  return testing::makeArchive(entries);
}

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Opened {
  bool opened = false;
  int pages = 0;
  std::string spent_at;
};

Opened openAndLayOut(const std::string& bytes, const std::shared_ptr<DocumentBudget>& budget) {
  Opened r;
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(bytes, budget);
  r.opened = doc.has_value();
  if (doc) r.pages = HwpxLayout(doc->model()).pageCount();
  r.spent_at = budget->spentAt();
  return r;
}

// One budget over every stage of a document: each hostile shape, small enough to build here, is
// refused by the first stage past a small budget, however each of its parts stays under its caps.
TEST(DocumentBudget, EachShapeIsRefusedByTheFirstStagePastIt) {
  constexpr uint64_t kBudget = 2u << 20;
  std::vector<std::string> empty_sections(40, section(paragraph("x") + repeat("<hp:e/>", 2000)));
  struct Case {
    const char* shape;
    std::string bytes;
    bool opens;
    std::string stage;
  };
  const Case cases[] = {
      {"forty sections of empty elements", hwpxOf(empty_sections), false, "parse"},
      {"a part that inflates past the budget", hwpxOf({section(paragraph(std::string(3u << 20, ' ')))}), false, "inflate"},
      {"one long paragraph", hwpxOf({section(paragraph(repeat("가나다라 ", 5000)))}), true, "layout"},
      {"a binary file of many empty records", testing::hwpWithEmptyRecords(KESTROWAN_HWP5_FIXTURES, 40000), false, "records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    auto budget = std::make_shared<DocumentBudget>(kBudget);
    const Opened r = openAndLayOut(c.bytes, budget);
    EXPECT_EQ(r.opened, c.opens);
    EXPECT_EQ(r.pages, 0) << "a spent budget lays out nothing";
    EXPECT_EQ(r.spent_at, c.stage);
    EXPECT_EQ(budget->reason(), kDocumentTooLarge);
    // The same document with room to spare opens (and the paragraph is laid out).
    auto roomy = std::make_shared<DocumentBudget>(kDocumentBudgetBytes);
    std::optional<EngineDocument> doc = EngineDocument::fromBytes(c.bytes, roomy);
    ASSERT_TRUE(doc);
    if (c.stage == "layout") EXPECT_GT(HwpxLayout(doc->model()).pageCount(), 0);
    EXPECT_EQ(roomy->spentAt(), "");
  }
}

// The caps of one part still hold alone, and stop the reading there: an XML part stops at its
// cap while inflating, and the view of a binary file at its part cap.
TEST(DocumentBudget, PartCapsStopTheReadingAtThePart) {
  HwpxLimits limits;
  limits.part_bytes = 1u << 20;
  EXPECT_FALSE(HwpxDocument::fromBytes(hwpxOf({section(paragraph(std::string(2u << 20, ' ')))}), limits));
  EXPECT_TRUE(HwpxDocument::fromBytes(hwpxOf({section(paragraph("짧은 글"))}), limits));
  const std::optional<Hwp5Document> hwp = Hwp5Document::fromBytes(fixture("plain.hwp"));
  ASSERT_TRUE(hwp);
  EXPECT_EQ(hwp5ToHwpx(*hwp, nullptr, 100), "");
  EXPECT_NE(hwp5ToHwpx(*hwp), "");
}

// A caller that gave up stops the document at its next stage, with the stop's own reason.
TEST(DocumentBudget, AGivenUpCallerStopsTheNextStage) {
  auto given_up = std::make_shared<std::atomic<bool>>(false);
  const std::string bytes = hwpxOf(std::vector<std::string>(10, section(paragraph("본문"))));
  auto budget = std::make_shared<DocumentBudget>(kDocumentBudgetBytes, given_up);
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(bytes, budget);
  ASSERT_TRUE(doc);
  given_up->store(true);
  EXPECT_EQ(HwpxLayout(doc->model()).pageCount(), 0);
  EXPECT_EQ(budget->reason(), kDocumentStopped);
  EXPECT_FALSE(EngineDocument::fromBytes(bytes, std::make_shared<DocumentBudget>(kDocumentBudgetBytes, given_up)));
}

// A school form of forty pages (a table a page) stays far inside the budget.
TEST(DocumentBudget, AFortyPageFormConverts) {
  std::string body;
  for (int page = 1; page <= 40; ++page) {
    body += "<hp:p pageBreak=\"1\"><hp:run charPrIDRef=\"0\"><hp:t>" + std::to_string(page) + "쪽 학생 상담 기록</hp:t></hp:run></hp:p>";
    for (int line = 0; line < 30; ++line) body += paragraph("상담 내용 " + std::to_string(line) + ": 학생이 수업에 성실히 참여함");
  }
  auto budget = std::make_shared<DocumentBudget>();
  std::optional<EngineDocument> doc = EngineDocument::fromBytes(hwpxOf({section(body)}), budget);
  ASSERT_TRUE(doc);
  const HwpxLayout layout(doc->model());
  EXPECT_GE(layout.pageCount(), 40);
  EXPECT_TRUE(layout.pdf());
  EXPECT_EQ(budget->spentAt(), "");
  EXPECT_LT(budget->used(), kDocumentBudgetBytes / 8);
}

}  // namespace
}  // namespace kestrowan::hwp
