#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_module.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;

// The window module runs with the teacher's rights and sees every page: a module file that
// another user could have put or changed is never loaded, nor a link, nor a file that is not the
// window module. Each is refused before anything of it runs.
TEST(WindowModuleLoader, LoadsOnlyTheProgramsOwnModule) {
  kestrowan::testing::ScratchDir dir("window_loader");
  const auto copy = [&](const fs::path& to, fs::perms perms) {
    fs::copy_file(KESTROWAN_WINDOW_MODULE, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, perms);
    return to;
  };
  // Each file with the part of the reason it is refused for.
  std::vector<std::pair<fs::path, std::string>> refused = {
      {dir.path() / "none.so", "cannot open"},
      {copy(dir.path() / "shared.so", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_write),
       "refused: writable by other users"},
  };
  // A link is not followed, even to a file that would pass.
  const fs::path linked = dir.path() / "link.so";
  fs::create_symlink(copy(dir.path() / "real.so", fs::perms::owner_all), linked);
  refused.emplace_back(linked, "cannot open");
  const fs::path foreign = copy(dir.path() / "foreign.so", fs::perms::owner_all);
  // Only root can give a file away; as anyone else this case is left out.
  if (::chown(foreign.c_str(), 65534, 65534) == 0) refused.emplace_back(foreign, "refused: owned by another user");
  const fs::path other = dir.path() / "other.so";
  fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", other);
  fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
  refused.emplace_back(other, "has no window shell");

  for (const auto& [path, reason] : refused) {
    std::string error;
    EXPECT_EQ(loadWindowShell(error, path), nullptr) << path;
    EXPECT_NE(error.find(reason), std::string::npos) << path << ": " << error;
  }
}

}  // namespace
}  // namespace kestrowan::platform
