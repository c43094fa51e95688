/*
 * Checks the naming, encoding and folder rules on fixed inputs, without a server. The first three
 * tests compare text alone. The last one points APPDATA at a fresh temporary tree and puts it
 * back, since the environment is shared by the whole test process.
 */
#include "knowledge/knowledge_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace kestrowan::knowledge {
namespace {

// In "folder.v2/notice" the dot belongs to the folder, so neither input has an extension and the
// guess falls to ".hwp".
TEST(GetSafeExt, NameFirstThenUrlThenGuess) {
  struct Case {
    const char* name;
    const char* url;
    const char* ext;
  } cases[] = {
      {"규정.HWPX", "/files/abc", ".HWPX"},
      {"규정", "/files/abc", ".hwp"},
      {"report-pdf", "/files/report", ".pdf"},
      {"안내문", "/files/2024/안내문.docx", ".docx"},
      {"", "/files/REPORT_PDF", ".pdf"},
      {"a.tar.gz", "", ".gz"},
      {"folder.v2/notice", "", ".hwp"},
  };
  for (const auto& c : cases) EXPECT_EQ(getSafeExt(c.name, c.url), c.ext) << c.name << " " << c.url;
}

TEST(KnowledgeFileName, OnlyPlainNamesInsideTheFolder) {
  EXPECT_EQ(knowledgeFileName("12", ".pdf"), "12.pdf");
  EXPECT_EQ(knowledgeFileName("doc-가", ".HWPX"), "doc-가.HWPX");
  // The explicit length 3 keeps the NUL inside the id; without it the string would be "a", a valid
  // name.
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(knowledgeFileName(id, ".pdf")) << id;
  }
  for (const std::string& ext : std::vector<std::string>{"./x", ".\\x", std::string(".p\0df", 5)}) {
    EXPECT_FALSE(knowledgeFileName("1", ext)) << ext;
  }
}

TEST(EncodeFilePath, EachPieceIsOneSegment) {
  EXPECT_EQ(encodeFilePath("uploads/knowledge/학교 규정.pdf"),
            "/uploads/knowledge/%ED%95%99%EA%B5%90%20%EA%B7%9C%EC%A0%95.pdf");
  EXPECT_EQ(encodeFilePath("/a?b#c%d;e,f"), "/a%3Fb%23c%25d%3Be%2Cf");
  EXPECT_EQ(encodeFilePath("x/$&+:=@-_.~"), "/x/$&+:=@-_.~");
}

// Not beside the executable, where every user of the computer can read them: in the profile.
TEST(GetKnowledgeDir, ThePrivateProfileFolder) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestrowan-kf-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const char* old_appdata = std::getenv("APPDATA");
  // Copied now, because the pointer from getenv may not outlive the setenv below.
  const std::string saved = old_appdata ? old_appdata : "";
  ::setenv("APPDATA", (root / "appdata").c_str(), 1);
  fs::create_directories(root / "appdata" / "kestrowan" / kKnowledgeFilesFolder);
  // The folder starts out as 0755, so the 0700 expected below proves that a lookup also tightens
  // an existing folder.
  fs::permissions(root / "appdata" / "kestrowan" / kKnowledgeFilesFolder, fs::perms(0755));
  const fs::path dir = getKnowledgeDir();
  EXPECT_EQ(dir, root / "appdata" / "kestrowan" / kKnowledgeFilesFolder);
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700));
  if (old_appdata) {
    ::setenv("APPDATA", saved.c_str(), 1);
  } else {
    ::unsetenv("APPDATA");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kestrowan::knowledge
