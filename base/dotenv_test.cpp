#include "base/dotenv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kestrowan::base {
namespace {

namespace fs = std::filesystem;

class DotEnvTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kw-dotenv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const auto& name : names_) ::unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path write(const std::string& text) {
    const fs::path file = dir_ / ".env";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // Variables the test touches, removed again afterwards.
  void track(std::initializer_list<std::string> names) { names_.insert(names_.end(), names); }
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
  ASSERT_TRUE(loadDotEnv(file));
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
  ASSERT_TRUE(loadDotEnv(write("KW_DE_EXISTING=from file\nKW_DE_FRESH=from file\n")));
  EXPECT_EQ(env("KW_DE_EXISTING"), "from environment");
  EXPECT_EQ(env("KW_DE_FRESH"), "from file");

  // The first line of the file for a name wins over a later one too, since it is then set.
  track({"KW_DE_TWICE"});
  ASSERT_TRUE(loadDotEnv(write("KW_DE_TWICE=first\nKW_DE_TWICE=second\n")));
  EXPECT_EQ(env("KW_DE_TWICE"), "first");
}

TEST_F(DotEnvTest, MissingFileIsReported) {
  EXPECT_FALSE(loadDotEnv(dir_ / "absent.env"));
  EXPECT_FALSE(loadDotEnv(dir_));  // a folder is no file to read
  EXPECT_TRUE(loadDotEnv(write("")));
}

}  // namespace
}  // namespace kestrowan::base
