#pragma once
// A student's PIN on the sync server: reset to the service's reset value, or the device
// registration removed. The server does the work; nothing is kept here.
#include <chrono>
#include <functional>
#include <string>

#include "base/http_client.h"
#include "core/app_state.h"

namespace kestrowan::session {

class StudentPins {
 public:
  StudentPins(core::AppState& state, base::HttpClient& http, std::function<std::string()> sync_url,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // Bound; a failure is a returned error.
  void ResetStudentPin(int grade, int classNum, int number, const std::string& name);
  void DeleteStudentPin(int grade, int classNum, int number, const std::string& name);

 private:
  void post(const char* path, int grade, int classNum, int number, const std::string& name);

  core::AppState& state_;
  base::HttpClient& http_;
  std::function<std::string()> sync_url_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kestrowan::session
