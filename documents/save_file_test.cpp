#include "documents/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/base64.h"
#include "core/test_profile.h"
#include "documents/dialog_window_test_support.h"

namespace kestrowan::documents {
namespace {

using testing::DialogWindow;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SaveFileTest : public core::test_support::TempProfile {
 protected:
  SaveFileTest() { state_.setCtx(window_); }

  void answer(std::vector<std::string> paths, std::string error = "") {
    window_->scripted.queueAnswer({std::move(paths), std::move(error)});
  }
  std::string save(const std::string& name, const std::string& bytes) {
    return base::dumpJson(base::Json(saver_.SaveFileBytes(name, base::base64Encode(bytes))));
  }

  core::AppState state_;
  std::shared_ptr<DialogWindow> window_ = std::make_shared<DialogWindow>();
  FileSaver saver_{state_};
};

// The chosen path receives the decoded bytes exactly, replacing a longer file that stood there;
// the dialog proposes the name and offers its extension before all files.
TEST_F(SaveFileTest, SavedBytesReplaceTheChosenFile) {
  const std::string bytes("PK\x03\x04\0\xff학생", 12);
  const auto fresh = root() / "새 양식.xlsx";
  const auto existing = root() / "old.xlsx";
  std::ofstream(existing) << std::string(100, 'x');

  for (const auto& path : {fresh, existing}) {
    answer({path.string()});
    EXPECT_EQ(save("student_template.xlsx", bytes), R"({"success":true,"file_path":")" + path.string() + R"("})");
    EXPECT_EQ(readFile(path), bytes);
  }
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

  const auto shown = window_->scripted.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "파일 저장");
  EXPECT_EQ(shown[0].default_filename, "student_template.xlsx");
  ASSERT_EQ(shown[0].filters.size(), 2u);
  EXPECT_EQ(shown[0].filters[0].display_name, "파일 (*.xlsx)");
  EXPECT_EQ(shown[0].filters[0].pattern, "*.xlsx");
  EXPECT_EQ(shown[0].filters[1].display_name, "모든 파일 (*.*)");
  EXPECT_EQ(shown[0].filters[1].pattern, "*.*");
}

// The teacher picks a file in a folder anyone can write, where another user planted links: the
// save replaces the link by the file and never writes into what the link names.
TEST_F(SaveFileTest, SavesReplaceALinkAtTheTargetAndNeverWriteThroughIt) {
  namespace fs = std::filesystem;
  const auto shared = root() / "공용";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  const auto secret = root() / "teacher.secret";
  std::ofstream(secret) << "the teacher's own";
  fs::create_symlink(secret, shared / "report.xlsx");
  answer({(shared / "report.xlsx").string()});
  EXPECT_EQ(save("report.xlsx", "student data"), R"({"success":true,"file_path":")" + (shared / "report.xlsx").string() + R"("})");

  FileSaver silent(state_, root() / "work");
  const auto folder = root() / "work" / "exports" / "velmora_e2e_pdfs";
  fs::create_directories(folder);
  fs::create_symlink(secret, folder / "signed.pdf");
  EXPECT_TRUE(silent.SaveFileBytesSilently("signed.pdf", base::base64Encode("%PDF")).success);

  EXPECT_EQ(readFile(secret), "the teacher's own");
  for (const auto& target : {shared / "report.xlsx", folder / "signed.pdf"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << target;
  }
  EXPECT_EQ(readFile(shared / "report.xlsx"), "student data");
  EXPECT_EQ(readFile(folder / "signed.pdf"), "%PDF");
}

// Every way the save can end without a file, and what the page is told.
TEST_F(SaveFileTest, CancelFailureAndBadDataAreReported) {
  const auto missing_dir = root() / "없는 폴더" / "a.xlsx";
  const auto a_dir = root() / "folder.xlsx";
  std::filesystem::create_directory(a_dir);
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::string dialog_error;
    std::string expected;
  } cases[] = {
      {"cancelled", {}, "", R"({"success":false})"},
      {"dialog failed", {}, "GtkFileChooser failed", R"({"success":false,"error":"저장 다이얼로그 오류"})"},
      {"folder missing", {missing_dir.string()}, "", R"({"success":false,"error":"파일 저장 실패: No such file or directory"})"},
      {"a folder chosen", {a_dir.string()}, "", R"({"success":false,"error":"파일 저장 실패: Is a directory"})"},
  };
  for (const auto& c : cases) {
    answer(c.paths, c.dialog_error);
    EXPECT_EQ(save("a.xlsx", "bytes"), c.expected) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(missing_dir.parent_path()));

  // Undecodable data never opens the dialog.
  const size_t shown = window_->scripted.shown().size();
  EXPECT_EQ(base::dumpJson(base::Json(saver_.SaveFileBytes("a.xlsx", "not base64!"))),
            R"({"success":false,"error":"데이터 디코딩 실패"})");
  EXPECT_EQ(window_->scripted.shown().size(), shown);

  // Without a window there is no dialog to show.
  state_.setCtx(nullptr);
  EXPECT_EQ(save("a.xlsx", "bytes"), R"({"success":false,"error":"저장 다이얼로그 오류"})");
}

TEST(FileExtensionTest, TakesTheLastDotOfTheLastPathElement) {
  const std::pair<const char*, const char*> cases[] = {
      {"student_template.xlsx", ".xlsx"}, {"archive.tar.gz", ".gz"}, {"README", ""},
      {"v1.2/notes", ""},                 {"C:\\문서.폴더\\양식.hwp", ".hwp"}, {".hidden", ".hidden"},
      {"끝점.", "."},
  };
  for (const auto& [name, extension] : cases) EXPECT_EQ(fileExtension(name), extension) << name;

  // A name without an extension still gets a first filter, for everything.
  auto window = std::make_shared<DialogWindow>();
  saveThroughDialog(window.get(), "README", "x");
  const auto filters = window->scripted.shown().at(0).filters;
  EXPECT_EQ(filters[0].display_name, "파일 (*)");
  EXPECT_EQ(filters[0].pattern, "*");
}

}  // namespace
}  // namespace kestrowan::documents

namespace kestrowan::documents {
namespace {

// The export folder takes only the last element of a name, whatever folders or ".." it holds.
TEST_F(SaveFileTest, SilentSavesLandInTheExportFolderUnderTheLastElement) {
  FileSaver silent(state_, root() / "work");
  const auto folder = root() / "work" / "exports" / "velmora_e2e_pdfs";
  // Left world-readable by an earlier version: tightened by the next save.
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(root() / "work" / "exports", std::filesystem::perms(0755));
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::ofstream(folder / "signed.pdf") << "old";
  std::filesystem::permissions(folder / "signed.pdf", std::filesystem::perms(0644));
  struct Case {
    const char* name;
    const char* file;
  };
  for (const Case& c : {Case{"signed.pdf", "signed.pdf"}, Case{"a/b/결재 문서.pdf", "결재 문서.pdf"},
                        Case{"../../escape.pdf", "escape.pdf"}, Case{"C:\\Users\\t\\win.pdf", "win.pdf"}}) {
    SCOPED_TRACE(c.name);
    const DownloadFileResult r = silent.SaveFileBytesSilently(c.name, base::base64Encode(std::string("%PDF\0x", 6)));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.file_path, (folder / c.file).string());
    EXPECT_EQ(readFile(folder / c.file), std::string("%PDF\0x", 6));
    // Signed documents name children: readable by the teacher alone.
    EXPECT_EQ(std::filesystem::status(folder / c.file).permissions(), std::filesystem::perms(0600));
  }
  EXPECT_FALSE(std::filesystem::exists(root() / "escape.pdf"));
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(std::filesystem::status(root() / "work" / "exports").permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(silent.SaveFileBytesSilently("x.pdf", "@@").error, "데이터 디코딩 실패");
  // A control character in the name, NUL included, is refused before any file is touched.
  for (const std::string& name : {std::string("escape4\0.pdf", 12), std::string("줄\n바꿈.pdf"), std::string("\x7f.pdf")}) {
    EXPECT_EQ(silent.SaveFileBytesSilently(name, "eA==").error, "파일 저장 실패: 파일 이름에 쓸 수 없는 문자가 있습니다");
    EXPECT_EQ(saver_.SaveFileBytes(name, "eA==").error, "파일 저장 실패: 파일 이름에 쓸 수 없는 문자가 있습니다");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "escape4"));
  EXPECT_TRUE(window_->scripted.shown().empty()) << "no dialog is ever shown";

  // A file standing where the folder belongs.
  std::ofstream(root() / "blocked").close();
  FileSaver blocked(state_, root() / "blocked");
  EXPECT_EQ(blocked.SaveFileBytesSilently("x.pdf", "eA==").error.rfind("폴더 생성 실패: ", 0), 0u);
}

}  // namespace
}  // namespace kestrowan::documents
