#pragma once
// Dialogs for tests and headless runs: answers queued in advance, cancel when none is queued.
// A headless run can also take its answers from a file, one dialog a line (the chosen paths
// separated by tabs; an empty line cancels), each line removed as it is used.
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace kestrowan::platform {

class ScriptedDialogs : public Dialogs {
 public:
  void queueAnswer(DialogResult answer) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(answer));
  }
  void setAnswerFile(std::filesystem::path path) {
    std::lock_guard lock(mu_);
    answer_file_ = std::move(path);
  }
  // The options of every dialog shown so far, in order.
  std::vector<DialogOptions> shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }

  DialogResult openFile(const DialogOptions& options) override { return next(options); }
  DialogResult openMultipleFiles(const DialogOptions& options) override { return next(options); }
  DialogResult saveFile(const DialogOptions& options) override { return next(options); }

 private:
  DialogResult next(const DialogOptions& options) {
    std::lock_guard lock(mu_);
    shown_.push_back(options);
    if (answers_.empty() && !answer_file_.empty()) return nextFromFile();
    if (answers_.empty()) return {};
    DialogResult answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  DialogResult nextFromFile() {
    std::vector<std::string> lines;
    {
      std::ifstream in(answer_file_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    if (lines.empty()) return {};
    std::ofstream out(answer_file_, std::ios::trunc);
    for (size_t i = 1; i < lines.size(); ++i) out << lines[i] << "\n";
    DialogResult answer;
    std::stringstream paths(lines.front());
    for (std::string path; std::getline(paths, path, '\t');) {
      if (!path.empty()) answer.paths.push_back(path);
    }
    return answer;
  }

  mutable std::mutex mu_;
  std::filesystem::path answer_file_;
  std::deque<DialogResult> answers_;
  std::vector<DialogOptions> shown_;
};

}  // namespace kestrowan::platform
