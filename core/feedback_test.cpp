/*
 * Checks the feedback bundle and the log ring it draws on. A fake capture supplies either image
 * bytes or an error, and the tests compare the resulting data address, the log lines and the
 * joined log text. The ring belongs to the logger, not to a Feedback object, so entries from
 * earlier tests may still be in it; the checks therefore look at its ends or search it.
 */
#include "core/feedback.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "base/log.h"
#include "core/op_error.h"
#include "core/returned_error.h"
#include "tests/fakes/log_lines.h"

namespace kestrowan::core {
namespace {

using test_support::returnedError;

// The text after the logger's "YYYY/MM/DD HH:MM:SS " prefix; nullopt when the prefix is not there.
std::optional<std::string> afterLogPrefix(const std::string& entry) {
  // Each 'd' stands for a digit; the other characters must match exactly.
  const std::string shape = "dddd/dd/dd dd:dd:dd ";
  if (entry.size() < shape.size()) return std::nullopt;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(entry[i])) : entry[i] != shape[i]) return std::nullopt;
  }
  return entry.substr(shape.size());
}

// The 8-byte PNG signature and 4 more bytes: 12 in all, which base64 turns into 16 characters
// without padding.
const std::string kPngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

TEST(LogRing, OneWriteWithLineBreaksIsOneEntry) {
  base::initLogging();
  base::logLine("first\nsecond\r\nthird");
  const auto entries = base::logRingEntries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(afterLogPrefix(entries.back()), "first\nsecond\r\nthird\n") << entries.back();
}

TEST(Feedback, ScreenshotAsPngDataAddress) {
  platform::FakeScreenCapture capture({kPngBytes, ""});
  Feedback feedback(capture);
  EXPECT_EQ(feedback.CaptureScreenshot(), "data:image/png;base64,iVBORw0KGgpyZXN0");
  const FeedbackData data = feedback.PrepareFeedbackData();
  EXPECT_EQ(data.screenshot, "data:image/png;base64,iVBORw0KGgpyZXN0");
}

TEST(Feedback, FailedCaptureIsLoggedAndTheLogsStillGo) {
  fakes::LogLines log;
  base::logLine("before the report");
  platform::FakeScreenCapture capture({"", "no display: DISPLAY is not set"});
  Feedback feedback(capture);
  EXPECT_EQ(returnedError([&] { feedback.CaptureScreenshot(); }), "no display: DISPLAY is not set");
  const FeedbackData data = feedback.PrepareFeedbackData();
  EXPECT_EQ(data.screenshot, "");
  EXPECT_EQ(log.lines().back(), "[Feedback] Screenshot capture failed: no display: DISPLAY is not set");
  // The entries joined with nothing between them, so the failure line ends the text.
  std::string joined;
  // Nothing is logged between preparing the data and this loop, so the ring still holds the same
  // entries.
  for (const auto& entry : base::logRingEntries()) joined += entry;
  EXPECT_EQ(data.logs, joined);
  EXPECT_NE(data.logs.find("before the report\n"), std::string::npos);
  EXPECT_EQ(afterLogPrefix(base::logRingEntries().back()), "[Feedback] Screenshot capture failed: no display: DISPLAY is not set\n");
}

TEST(LogRing, KeepsTheLast200Writes) {
  base::initLogging();
  for (int i = 1; i <= 250; ++i) base::logf("ring line {}", i);
  const auto entries = base::logRingEntries();
  ASSERT_EQ(entries.size(), 200u);
  // Of 250 writes the last 200 stay, so the oldest is 250 - 200 + 1 = 51. The line break in the
  // pattern keeps a longer number from matching.
  EXPECT_NE(entries.front().find(" ring line 51\n"), std::string::npos);
  EXPECT_NE(entries.back().find(" ring line 250\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrowan::core
