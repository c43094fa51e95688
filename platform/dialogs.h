#pragma once
// Native open and save dialogs. An empty result means the teacher cancelled; a failure of the
// dialog itself is reported through `error`.
#include <string>
#include <vector>

namespace kestrowan::platform {

struct FileFilter {
  std::string display_name;  // e.g. "모든 파일 (*.*)"
  std::string pattern;       // e.g. "*.*" or "*.hwp;*.hwpx"
};

struct DialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::string default_filename;   // save dialog: proposed name
  std::string default_directory;
};

struct DialogResult {
  std::vector<std::string> paths;  // empty when cancelled
  std::string error;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual DialogResult openFile(const DialogOptions& options) = 0;
  virtual DialogResult openMultipleFiles(const DialogOptions& options) = 0;
  virtual DialogResult saveFile(const DialogOptions& options) = 0;
};

}  // namespace kestrowan::platform
