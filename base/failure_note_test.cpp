#include "base/failure_note.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/log.h"

namespace kestrowan::base {
namespace {

size_t linesWith(std::string_view text) {
  const auto ring = logRingEntries();
  return static_cast<size_t>(
      std::count_if(ring.begin(), ring.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(FailureNoteTest, AnOutageIsLoggedOnceAndAgainAfterARecovery) {
  initLogging();
  FailureNote note("[Test] cannot write the note-test entry");
  EXPECT_TRUE(note.failed("disk full"));
  EXPECT_FALSE(note.failed("disk full"));
  EXPECT_FALSE(note.failed("disk full"));
  EXPECT_EQ(linesWith("cannot write the note-test entry: disk full"), 1u);
  note.succeeded();
  EXPECT_TRUE(note.failed("locked"));
  EXPECT_EQ(linesWith("cannot write the note-test entry: locked"), 1u);
}

}  // namespace
}  // namespace kestrowan::base
