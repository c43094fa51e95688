// The local key, the retrieval database and the drafts' page images share one program folder,
// found by one rule, whatever the environment holds; a relative or missing HOME never puts them
// under the working folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/profile_dir.h"
#include "core/secure_paths.h"
#include "core/test_profile.h"
#include "documents/velmora_drafts.h"
#include "knowledge/rag_db.h"
#include "platform/private_dir.h"

namespace kestrowan::app {
namespace {

namespace fs = std::filesystem;
using core::test_support::ScopedEnv;

// The states HOME can be in; empty and unset are kept apart because the environment tells them
// apart.
enum class Home { kAbsolute, kRelative, kEmpty, kUnset };
enum class AppData { kSet, kEmpty, kUnset };

// One row of the table below; name becomes the last part of the test's name.
struct Case {
  const char* name;
  Home home;
  AppData appdata;
};

class ProgramFolderTest : public core::test_support::TempProfile, public ::testing::WithParamInterface<Case> {};

// The home folder from the account database, independent of HOME. The path is copied out at once,
// since getpwuid may reuse its storage; without an entry it is empty, which the test's
// absolute-path check then catches.
fs::path accountHome() {
  const passwd* account = ::getpwuid(::getuid());
  return account && account->pw_dir ? fs::path(account->pw_dir) : fs::path();
}

TEST_P(ProgramFolderTest, EveryUserFindsTheSameFolder) {
  const Case c = GetParam();
  // Left without a value, the optional stands for a variable that is not set.
  std::optional<std::string> home_value;
  if (c.home == Home::kAbsolute) home_value = (root() / "home").string();
  if (c.home == Home::kRelative) home_value = "home";
  if (c.home == Home::kEmpty) home_value = "";
  std::optional<std::string> appdata_value;
  if (c.appdata == AppData::kSet) appdata_value = (root() / "appdata").string();
  if (c.appdata == AppData::kEmpty) appdata_value = "";
  // Both guards must be in place before the lookups below, and they live to the end of the test.
  ScopedEnv home("HOME", home_value);
  ScopedEnv appdata("APPDATA", appdata_value);

  // Only an absolute HOME counts; a relative, empty or missing one gives way to the account's
  // home.
  const fs::path expected_home = c.home == Home::kAbsolute ? root() / "home" : accountHome();
  ASSERT_TRUE(expected_home.is_absolute());
  // With APPDATA set the folder is appdata/kestrowan; when it is empty or unset it is
  // .kestrowan/kestrowan under the home folder.
  const fs::path expected = c.appdata == AppData::kSet ? root() / "appdata" / "kestrowan"
                                                       : expected_home / ".kestrowan" / "kestrowan";

  const auto key = core::cryptoKeyPath();
  const auto rag = knowledge::localRAGDBPath();
  const auto drafts = documents::draftImagesDir();
  const auto home_program = platform::homeProgramDir();
  const auto backup = core::defaultStorePaths().backup_dir;
  const auto profile = core::profileDir();

  EXPECT_EQ(platform::programDataDir(), expected);
  // Stops here if a lookup gave nothing, because the lines below dereference these values.
  ASSERT_TRUE(key && drafts && home_program && backup && profile);
  EXPECT_EQ(key->parent_path(), expected);
  EXPECT_EQ(rag.path.parent_path(), expected) << rag.error;
  EXPECT_EQ(drafts->parent_path(), expected);
  EXPECT_EQ(*profile, expected);
  // The home folder's program folder holds the data folder when APPDATA does not say otherwise.
  EXPECT_EQ(*home_program, expected_home / ".kestrowan");
  // The backup folder follows the home folder even when APPDATA moves the data: for
  // AbsoluteHomeWithAppData the data is in appdata/kestrowan and the backups in home/.kestrowan.
  EXPECT_EQ(*backup, *home_program);
}

// Nine of the twelve combinations; an empty APPDATA is tried only with an absolute HOME.
INSTANTIATE_TEST_SUITE_P(
    HomeAndAppData, ProgramFolderTest,
    ::testing::Values(Case{"AbsoluteHome", Home::kAbsolute, AppData::kUnset},
                      Case{"AbsoluteHomeEmptyAppData", Home::kAbsolute, AppData::kEmpty},
                      Case{"AbsoluteHomeWithAppData", Home::kAbsolute, AppData::kSet},
                      Case{"RelativeHome", Home::kRelative, AppData::kUnset},
                      Case{"RelativeHomeWithAppData", Home::kRelative, AppData::kSet},
                      Case{"EmptyHome", Home::kEmpty, AppData::kUnset},
                      Case{"EmptyHomeWithAppData", Home::kEmpty, AppData::kSet},
                      Case{"UnsetHome", Home::kUnset, AppData::kUnset},
                      Case{"UnsetHomeWithAppData", Home::kUnset, AppData::kSet}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrowan::app
