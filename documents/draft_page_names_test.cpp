/*
 * Runs tables of literal file names through both forms of readDraftPageName, the one that works
 * out the draft's id and the one that is given it. Each row pairs a name with the parts expected
 * from it, or nullopt for a refusal. Results are compared field by field and printed when a row
 * fails.
 */
#include "documents/draft_page_names.h"

#include <gtest/gtest.h>

namespace kestrowan::documents {
namespace {

struct NameCase {
  const char* name;
  std::optional<DraftPageName> read;
};

// Two refusals count as equal; a refusal never equals a read name.
bool same(const std::optional<DraftPageName>& a, const std::optional<DraftPageName>& b) {
  if (!a || !b) return !a && !b;
  return a->draft_id == b->draft_id && a->save == b->save && a->page == b->page && a->temporary == b->temporary;
}

std::string shown(const std::optional<DraftPageName>& n) {
  if (!n) return "none";
  return n->draft_id + " v" + std::to_string(n->save) + " p" + std::to_string(n->page) + (n->temporary ? " tmp" : "");
}

// The first three names below spell this id out, so both must change together.
const std::string kUuid = "3f2b9c1e-8d4a-4e7b-9a51-0c6d2e8f4b17";

TEST(DraftPageNames, EveryFormThePagesHaveHadIsRead) {
  // In "my_page_page2.webp" the search from the end stops at "_page2.webp", leaving "my_page" as
  // the id. "d1_v_page1.webp" has no digits after "_v", so the save stays 0 and "_v" stays in the
  // id.
  const NameCase cases[] = {
      {"3f2b9c1e-8d4a-4e7b-9a51-0c6d2e8f4b17_v2_page1.webp", DraftPageName{kUuid, 2, 1, false}},
      {"3f2b9c1e-8d4a-4e7b-9a51-0c6d2e8f4b17_page12.webp", DraftPageName{kUuid, 0, 12, false}},
      {"3f2b9c1e-8d4a-4e7b-9a51-0c6d2e8f4b17_page1.webp.tmp-a1b2", DraftPageName{kUuid, 0, 1, true}},
      {"d_1_v10_page3.webp.tmp-x", DraftPageName{"d_1", 10, 3, true}},
      {"my_page_page2.webp", DraftPageName{"my_page", 0, 2, false}},
      {"초안_v1_page1.webp", DraftPageName{"초안", 1, 1, false}},
      {"d1_v_page1.webp", DraftPageName{"d1_v", 0, 1, false}},
      {"d1_page0.webp", std::nullopt},
      {"d1_page1.png", std::nullopt},
      {"d1_page1.webp.bak", std::nullopt},
      {"d1_page1.webp.tmp-", std::nullopt},
      {"d1_pageone.webp", std::nullopt},
      {"_page1.webp", std::nullopt},
      {"d1_v2_page.webp", std::nullopt},
      {"notes.txt", std::nullopt},
      {"d1_page99999999999.webp", std::nullopt},
  };
  for (const NameCase& c : cases) EXPECT_TRUE(same(readDraftPageName(c.name), c.read)) << c.name << ": " << shown(readDraftPageName(c.name));
}

// Read for one draft, a name is that draft's page only: an id that ends like a save counter is
// not mistaken for another draft's, and another draft whose id begins the same is not taken.
TEST(DraftPageNames, ForOneDraftOnlyItsOwnPagesAreRead) {
  // Given "d1_v3", the tail left is "_page2.webp" and the save is 0; given "d1", "_v3" is read as
  // save 3.
  struct Case {
    const char* name;
    const char* id;
    std::optional<DraftPageName> read;
  } cases[] = {
      {"d1_v3_page2.webp", "d1", DraftPageName{"d1", 3, 2, false}},
      {"d1_v3_page2.webp", "d1_v3", DraftPageName{"d1_v3", 0, 2, false}},
      {"d1_page1.webp", "d1", DraftPageName{"d1", 0, 1, false}},
      {"d10_page1.webp", "d1", std::nullopt},
      {"d1x_v1_page1.webp", "d1", std::nullopt},
      {"d2_page1.webp", "d1", std::nullopt},
      {"d1_page1.webp", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(readDraftPageName(c.name, c.id), c.read)) << c.name << " of " << c.id << ": " << shown(readDraftPageName(c.name, c.id));
  }
}

}  // namespace
}  // namespace kestrowan::documents
