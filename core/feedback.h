#pragma once
// The bundle a problem report carries: a picture of the primary screen and the logger's last
// lines.
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "platform/screen_capture.h"

namespace kestrowan::core {

inline constexpr char kPngDataUrlPrefix[] = "data:image/png;base64,";

struct FeedbackData {
  std::string screenshot;  // a PNG data address, or empty
  std::string logs;        // the log ring's entries joined with nothing between them
};
KESTROWAN_RECORD(FeedbackData, screenshot, logs)

class Feedback {
 public:
  explicit Feedback(platform::ScreenCapture& capture) : capture_(capture) {}

  // The primary screen as a PNG data address; fails with the capture's cause.
  std::string CaptureScreenshot();
  // Never fails: a capture that fails is logged and leaves the screenshot empty.
  FeedbackData PrepareFeedbackData();

 private:
  platform::ScreenCapture& capture_;
};

}  // namespace kestrowan::core
