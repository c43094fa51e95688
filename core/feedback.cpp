/*
 * Builds the report from a screen capture and the log ring, turning a failed capture into a log
 * line.
 */
#include "core/feedback.h"

#include "base/base64.h"
#include "base/log.h"
#include "core/op_error.h"

namespace kestrowan::core {

std::string Feedback::CaptureScreenshot() {
  const platform::ScreenImage image = capture_.capturePrimaryScreen();
  if (!image.ok()) throw OpError(image.error);
  return kPngDataUrlPrefix + base::base64Encode(image.png);
}

FeedbackData Feedback::PrepareFeedbackData() {
  FeedbackData data;
  try {
    data.screenshot = CaptureScreenshot();
  } catch (const OpError& e) {
    base::logf("[Feedback] Screenshot capture failed: {}", e.what());
  }
  // Read after the capture, so the line about a failed one is part of the report.
  for (const std::string& entry : base::logRingEntries()) data.logs += entry;
  return data;
}

}  // namespace kestrowan::core
