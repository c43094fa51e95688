/*
 * Runs loadDotEnv on small files in a temporary directory made afresh for each test, then compares
 * the process environment with what the file said. The tests of syntax and file permissions let
 * through names with the KW_DE_ prefix, while the last test uses the real isDotEnvSetting list and
 * also looks at the environment of a child process. Since setenv outlives a test, names expected
 * to be set go through track() and TearDown unsets them.
 */
#include "base/dotenv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>

#include "base/process_runner.h"

namespace kestrowan::base {
namespace {

namespace fs = std::filesystem;

class DotEnvTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kw-dotenv-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the pattern must be a mutable string
    // and is the directory's path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Runs after a failed ASSERT too, so no variable leaks into the next test. Tracked names are
  // unset, not put back to an earlier value.
  void TearDown() override {
    for (const auto& name : names_) ::unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Each call replaces the same .env. The temporary stream closes at the end of its statement, so
  // the bytes are on file before the path is returned; binary mode keeps "\r\n" as written.
  fs::path write(const std::string& text) {
    const fs::path file = dir_ / ".env";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // Variables the test touches, removed again afterwards.
  void track(std::initializer_list<std::string> names) { names_.insert(names_.end(), names); }
  // The forms are read alike for any name; these tests' own names stand for the settings.
  static bool testName(std::string_view name) { return name.starts_with("KW_DE_"); }
  static bool loaded(const fs::path& file) { return loadDotEnv(file, testName).outcome == DotEnvLoad::Outcome::kLoaded; }
  // Keeps "set to nothing" apart from "not set": KW_DE_EMPTY must give "" while a skipped line
  // must give nullopt.
  static std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

  fs::path dir_;
  std::vector<std::string> names_;
};

TEST_F(DotEnvTest, ReadsTheUsualForms) {
  track({"KW_DE_PLAIN", "KW_DE_EXPORTED", "KW_DE_SPACED", "KW_DE_SINGLE", "KW_DE_DOUBLE", "KW_DE_INLINE",
         "KW_DE_HASH", "KW_DE_EMPTY", "KW_DE_KOREAN", "KW_DE_URL", "KW_DE_CRLF", "KW_DE_QUOTED_COMMENT"});
  // "\\n" in this literal is a backslash and an n in the file: the single-quoted value keeps both
  // characters, the double-quoted one turns them into a line break. The lines without '=' or
  // without a key must be skipped and not end the load.
  const fs::path file = write(
      "# a comment line\n"
      "KW_DE_PLAIN=value\n"
      "export KW_DE_EXPORTED=yes\n"
      "  KW_DE_SPACED = spaced value  \n"
      "KW_DE_SINGLE='single # kept $HOME \\n'\n"
      "KW_DE_DOUBLE=\"line1\\nline2 \\\"q\\\" back\\\\slash\"\n"
      "KW_DE_INLINE=value # trailing comment\n"
      "KW_DE_HASH=abc#def\n"
      "KW_DE_EMPTY=\n"
      "\n"
      "NO_EQUALS_SIGN\n"
      "=no key\n"
      "KW_DE_KOREAN=선생님\n"
      "KW_DE_URL=http://127.0.0.1:5200/api?a=b\n"
      "KW_DE_CRLF=windows\r\n"
      "KW_DE_QUOTED_COMMENT=\"quoted value\" # why it is set\n");
  ASSERT_TRUE(loaded(file));
  EXPECT_EQ(env("KW_DE_PLAIN"), "value");
  EXPECT_EQ(env("KW_DE_EXPORTED"), "yes");
  EXPECT_EQ(env("KW_DE_SPACED"), "spaced value");
  EXPECT_EQ(env("KW_DE_SINGLE"), "single # kept $HOME \\n");
  EXPECT_EQ(env("KW_DE_DOUBLE"), "line1\nline2 \"q\" back\\slash");
  EXPECT_EQ(env("KW_DE_INLINE"), "value");
  EXPECT_EQ(env("KW_DE_HASH"), "abc#def");
  EXPECT_EQ(env("KW_DE_EMPTY"), "");
  EXPECT_EQ(env("KW_DE_KOREAN"), "선생님");
  EXPECT_EQ(env("KW_DE_URL"), "http://127.0.0.1:5200/api?a=b");
  EXPECT_EQ(env("KW_DE_CRLF"), "windows");
  EXPECT_EQ(env("KW_DE_QUOTED_COMMENT"), "quoted value");
  EXPECT_EQ(env("NO_EQUALS_SIGN"), std::nullopt);
}

TEST_F(DotEnvTest, VariableAlreadySetWins) {
  track({"KW_DE_EXISTING", "KW_DE_FRESH"});
  ::setenv("KW_DE_EXISTING", "from environment", 1);
  // Both names stand in one file to show that keeping the existing value does not stop the lines
  // after it.
  ASSERT_TRUE(loaded(write("KW_DE_EXISTING=from file\nKW_DE_FRESH=from file\n")));
  EXPECT_EQ(env("KW_DE_EXISTING"), "from environment");
  EXPECT_EQ(env("KW_DE_FRESH"), "from file");

  // The first line of the file for a name wins over a later one too, since it is then set.
  track({"KW_DE_TWICE"});
  ASSERT_TRUE(loaded(write("KW_DE_TWICE=first\nKW_DE_TWICE=second\n")));
  EXPECT_EQ(env("KW_DE_TWICE"), "first");
}

TEST_F(DotEnvTest, MissingFileIsReported) {
  EXPECT_EQ(loadDotEnv(dir_ / "absent.env").outcome, DotEnvLoad::Outcome::kMissing);
  // A read-only open of a directory succeeds, so the refusal comes from the steps after it and not
  // from the open.
  EXPECT_EQ(loadDotEnv(dir_).outcome, DotEnvLoad::Outcome::kRefused);  // a folder is no file to read
  // An empty file is still kLoaded, which sets it apart from an absent one.
  EXPECT_TRUE(loaded(write("")));
}

// A file someone else could have written sets nothing at all: it could point the model server or
// the school server elsewhere as easily as it could load code.
TEST_F(DotEnvTest, AFileAnotherUserCouldWriteIsRefusedWhole) {
  track({"KW_DE_PLANTED"});
  const fs::path file = write("KW_DE_PLANTED=yes\n");
  struct Case {
    const char* what;
    mode_t mode;
  };
  for (const Case& c : {Case{"writable by all", 0666}, Case{"writable by the group", 0664}}) {
    // chmod gives the exact mode whatever the umask, which a mode passed at creation would not.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const DotEnvLoad load = loadDotEnv(file, testName);
    EXPECT_EQ(load.outcome, DotEnvLoad::Outcome::kRefused) << c.what;
    EXPECT_NE(load.reason.find("writable by other users"), std::string::npos) << load.reason;
    EXPECT_EQ(env("KW_DE_PLANTED"), std::nullopt) << c.what;
  }
  // Back to an accepted mode, so that the link alone can cause the next refusal.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  // A link planted in its place is not followed.
  const fs::path link = dir_ / "link.env";
  fs::create_symlink(file, link);
  EXPECT_EQ(loadDotEnv(link, testName).outcome, DotEnvLoad::Outcome::kRefused);
  EXPECT_EQ(env("KW_DE_PLANTED"), std::nullopt);
  // Giving a file to another user needs root, so this part is skipped in an ordinary run.
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const DotEnvLoad load = loadDotEnv(file, testName);
    EXPECT_EQ(load.outcome, DotEnvLoad::Outcome::kRefused);
    EXPECT_NE(load.reason.find("owned by another user"), std::string::npos) << load.reason;
    EXPECT_EQ(env("KW_DE_PLANTED"), std::nullopt);
    // Root owns the file again; without this the last load would be refused too.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
  }
  // The same bytes now load, which shows that the refusals came from mode, link and owner and not
  // from the content.
  EXPECT_TRUE(loaded(file));
  EXPECT_EQ(env("KW_DE_PLANTED"), "yes");
}

// Only the program's settings are read from the file; whatever else it names (code loaded in
// children, a TLS key-log file, a proxy, the test hooks) is ignored and listed, and reaches no
// child the program starts.
TEST_F(DotEnvTest, SetsOnlyTheProgramsOwnSettings) {
  const std::vector<std::string> ignored = {
      "QT_PLUGIN_PATH", "OPENSSL_MODULES", "LIBGL_DRIVERS_PATH", "UNO_PATH",   "SSLKEYLOGFILE", "http_proxy",
      "HTTPS_PROXY",    "LD_PRELOAD",      "NODE_OPTIONS",       "PYTHONPATH", "GTK_MODULES",   "PATH",
      "KESTROWAN_DIALOG_ANSWERS", "KESTROWAN_SCREENSHOT_PATH", "KESTROWAN_NEW_COMPUTER_NAME"};
  std::string text = "FORCE_SYNC_URL=http://127.0.0.1:5999\n";
  for (const auto& name : ignored) text += name + "=" + (dir_ / "planted").string() + "\n";
  // Some of these names, PATH above all, are normally set already, so the test compares with the
  // state before the load and does not expect them to be unset.
  std::map<std::string, std::optional<std::string>> before;
  for (const auto& name : ignored) before[name] = env(name.c_str());
  track({"FORCE_SYNC_URL"});
  // No filter is passed, so the default isDotEnvSetting decides.
  const DotEnvLoad load = loadDotEnv(write(text));
  EXPECT_EQ(load.outcome, DotEnvLoad::Outcome::kLoaded);
  EXPECT_EQ(env("FORCE_SYNC_URL"), "http://127.0.0.1:5999");
  for (const auto& name : ignored) {
    EXPECT_EQ(env(name.c_str()), before[name]) << name;
    EXPECT_NE(load.reason.find(name), std::string::npos) << name;
  }
  // /usr/bin/env prints the environment it was given, so its output shows what a child inherits.
  // The planted value lies under this test's own directory, so a match could not come from an
  // unrelated variable.
  ProcessOptions printenv;
  printenv.argv = {"/usr/bin/env"};
  const ProcessResult child = runProcess(printenv);
  ASSERT_TRUE(child.success()) << child.error;
  EXPECT_NE(child.out.find("FORCE_SYNC_URL=http://127.0.0.1:5999\n"), std::string::npos);
  EXPECT_EQ(child.out.find((dir_ / "planted").string()), std::string::npos) << "a planted value reached a child";
  EXPECT_FALSE(fs::exists(dir_ / "planted"));

  for (const char* name : {"KESTROWAN_UI_PORT", "KESTROWAN_HEADLESS", "ENDPOINTS_METADATA_URL", "FORCE_SYNC_URL",
                           "PERSONAL_SYNC_SERVER_URL", "ADMIN_WEB_BASE_URL", "SCHOOL_SYNC_API_KEY", "OLLAMA_HOST",
                           "NEIS_API_BASE_URL", "NEIS_API_KEY"}) {
    EXPECT_TRUE(isDotEnvSetting(name)) << name;
  }
  // Names match whole and by case: a lower-case form, a longer name, an empty one and an unlisted
  // name with the program's prefix are all turned down.
  for (const char* name : {"ollama_host", "OLLAMA_HOST_X", "", "KESTROWAN_BENCH_PROBE"}) {
    EXPECT_FALSE(isDotEnvSetting(name)) << name;
  }
}

}  // namespace
}  // namespace kestrowan::base
