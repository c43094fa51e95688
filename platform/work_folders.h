#pragma once
// The one private folder under which every document job makes its work folders, so copies of
// the teacher's documents never lie in the shared temporary folder, and what a crash or a quit
// in the middle of a job left behind is removed at the next start.
#include <filesystem>

#include "base/unique_fd.h"

namespace kestrowan::platform {

class WorkFolders {
 public:
  // Makes `root` private, removes what earlier runs left in it (not the folder of a run still
  // going) and claims a folder of this run there, held for the object's life.
  explicit WorkFolders(std::filesystem::path root = defaultRoot());
  ~WorkFolders();
  WorkFolders(const WorkFolders&) = delete;
  WorkFolders& operator=(const WorkFolders&) = delete;

  // This run's folder; the system's temporary folder when no private one could be made.
  const std::filesystem::path& path() const { return path_; }

  // ".kestrowan/work" in the home folder.
  static std::filesystem::path defaultRoot();

 private:
  std::filesystem::path path_;
  base::UniqueFd lock_;
  bool owned_ = false;
};

}  // namespace kestrowan::platform
