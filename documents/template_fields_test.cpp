#include "documents/template_fields.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/test_file_limit.h"
#include "core/op_error.h"
#include "documents/dialog_window_test_support.h"
#include "documents/template_test_support.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using kestrowan::testing::readWholeFile;
using testing::hwpxWith;

// What it does is set by mode.txt: "ok" answers after a log line, "fail" exits 2 with a
// complaint, "refuse" answers success false with error.txt's text as the error (none when the
// file is missing), "prose" prints no JSON. A fill copies the template to the target, and the
// values file it got is copied to got.json.
constexpr const char* kFiller = R"(import fs from 'node:fs';
const [cmd, template, target, values] = process.argv.slice(2);
const mode = fs.readFileSync('mode.txt', 'utf8').trim();
if (mode === 'fail') { process.stderr.write('노드 오류'); process.exit(2); }
if (cmd === 'extract') {
  console.log('[quenlo] reading ' + template);
  process.stdout.write(JSON.stringify({ fields: [{ name: '이름', label: '학생 이름' }] }));
} else {
  fs.copyFileSync(template, target);
  fs.copyFileSync(values, 'got.json');
  if (mode === 'refuse') {
    const error = fs.existsSync('error.txt') ? fs.readFileSync('error.txt', 'utf8') : undefined;
    process.stdout.write(JSON.stringify({ success: false, error }));
  } else if (mode === 'prose') process.stdout.write('done');
  else process.stdout.write('filled\n{"success":true,"unmatched":[]}');
}
)";

// Member order matters: the paths and the engine are built from dir_, and fields_ holds references
// to the state, filler, engine and opener declared above it. Those must be built before fields_
// and outlive it.
class TemplateFieldsTest : public ::testing::Test {
 protected:
  TemplateFieldsTest() {
    fs::create_directories(work_);
    fs::create_directories(temp_);
    testing::writeBytes(work_ / "quenlo_filler.mjs", kFiller);
    mode("ok");
    testing::writeBytes(template_, hwpxWith({"{{이름}} 학생"}));
    state_.setCtx(window_);
  }
  void mode(const std::string& m) { testing::writeBytes(work_ / "mode.txt", m); }

  kestrowan::testing::ScratchDir dir_{"template_fields"};
  // The space and the & in the template's name would split or end a command put together as shell
  // text, so the filler tests also prove that the path arrives whole.
  const fs::path work_ = dir_.path() / "work", temp_ = dir_.path() / "tmp", template_ = dir_.path() / "서식 & 양식.hwpx";
  testing::EngineRig engine_{dir_.path()};
  core::AppState state_;
  std::shared_ptr<testing::DialogWindow> window_ = std::make_shared<testing::DialogWindow>();
  QuenloScripts quenlo_{work_};
  platform::FakeOpener opener_;
  TemplateFields fields_{state_, quenlo_, engine_.fill, opener_, temp_};
};

// A log line before the JSON is dropped, but the newline after the JSON stays, since nothing is
// trimmed at the end. Text without a brace and empty text come back unchanged.
TEST(FillerAnswer, StartsAtTheFirstBrace) {
  struct Case {
    const char* output;
    const char* want;
  } cases[] = {
      {"log line\n{\"a\":{}}\n", "{\"a\":{}}\n"}, {"{\"a\":1}", "{\"a\":1}"}, {"no json", "no json"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(fillerAnswer(c.output), c.want);
}

// The script logs a line before its JSON, so the first answer also shows that the log is cut off.
// A failed run becomes JSON with the exit status and, after a newline, what the script wrote to
// stderr.
TEST_F(TemplateFieldsTest, FieldsFromTheFiller) {
  EXPECT_EQ(fields_.ExtractHwpFields(template_.string()), R"({"fields":[{"name":"이름","label":"학생 이름"}]})");
  mode("fail");
  EXPECT_EQ(fields_.ExtractHwpFields(template_.string()),
            R"({"error":"명령어 실행 중 오류 발생: exit status 2\n노드 오류","success":false})");
}

TEST_F(TemplateFieldsTest, FillHandsTheValuesOverUnchangedAndRemovesThem) {
  // The uneven spaces are deliberate: parsing the values and writing them out again would lose
  // them, and the comparison with got.json would fail.
  const std::string values = R"({"이름": "김하늘",  "내용":"a\nb"})";
  const fs::path target = dir_.path() / "결과.hwpx";
  EXPECT_EQ(fields_.FillHwpxWithQuenlo(template_.string(), target.string(), values), R"({"success":true,"unmatched":[]})");
  EXPECT_EQ(readWholeFile(work_ / "got.json"), values);
  EXPECT_EQ(readWholeFile(target), readWholeFile(template_));
  mode("fail");
  EXPECT_EQ(fields_.FillHwpxWithQuenlo(template_.string(), target.string(), values),
            R"({"error":"템플릿 생성 실패: exit status 2\n노드 오류","success":false})");
  EXPECT_TRUE(fs::is_empty(temp_));
  // Without the temp folder the values can't be written. The mode is still "fail", so getting the
  // values error instead of exit status 2 shows that the filler was not started.
  fs::remove(temp_);
  EXPECT_EQ(fields_.FillHwpxWithQuenlo(template_.string(), target.string(), values),
            "{\"success\":false, \"error\":\"Temp JSON 생성 실패\"}");
}

TEST_F(TemplateFieldsTest, HwpxPreviewRendersTheFilledCopy) {
  const LocalHwpInfo ok = fields_.PreviewHwpx(template_.string(), "{}");
  EXPECT_TRUE(ok.success) << ok.error;
  EXPECT_EQ(ok.pages.size(), 1u);
  // The script copies the template without filling it, so the placeholder is still in the rendered
  // copy and is reported.
  EXPECT_EQ(ok.extracted, std::vector<std::string>{"{{이름}}"});

  // Output with no JSON in it does not fail the preview; the copy that the script made is still
  // rendered.
  mode("prose");
  EXPECT_TRUE(fields_.PreviewHwpx(template_.string(), "{}").success);

  // With no error.txt the script's error is undefined and JSON.stringify leaves the key out, so
  // nothing follows the prefix. The failed record writes its empty lists as null.
  mode("refuse");
  EXPECT_EQ(base::dumpJson(base::Json(fields_.PreviewHwpx(template_.string(), "{}"))),
            R"({"success":false,"pages":null,"extracted":null,"error":"채우기 오류: "})");
  testing::writeBytes(work_ / "error.txt", "변수 없음");
  EXPECT_EQ(fields_.PreviewHwpx(template_.string(), "{}").error, "채우기 오류: 변수 없음");
  // Two prefixes stack up here: the preview puts its own in front of the message that the failed
  // filler run already carries.
  mode("fail");
  EXPECT_EQ(fields_.PreviewHwpx(template_.string(), "{}").error, "채우기 오류: 템플릿 생성 실패: exit status 2\n노드 오류");
  EXPECT_TRUE(fs::is_empty(temp_));
  {
    // No room for the values: the disk is named, not the values.
    base::test_support::ScopedFileSizeLimit no_room(4);
    EXPECT_EQ(fields_.PreviewHwpx(template_.string(), R"({"이름":"김민수"})").error,
              "채우기 오류: Temp JSON 생성 실패 (저장 공간이 부족하여 저장하지 못했습니다)");
  }
  EXPECT_TRUE(fs::is_empty(temp_));
  fs::remove(temp_);
  // The message is the one for the preview copy, with no fill prefix: that step fails before the
  // values or the filler come into play.
  EXPECT_EQ(fields_.PreviewHwpx(template_.string(), "{}").error, "미리보기 파일 생성 실패");
}

// The file has an .hwp name but HWPX bytes, which the test engine can read. One value goes into a
// click-here field and the other replaces a {{이름}} placeholder, so both ways of filling are
// covered, and no placeholder is left to report.
TEST_F(TemplateFieldsTest, HwpPreviewFillsThroughTheWordProcessor) {
  const fs::path hwp = dir_.path() / "양식.hwp";
  testing::writeBytes(hwp, hwpxWith({"@담임", "{{이름}} 학생"}));
  const LocalHwpInfo ok = fields_.PreviewHwp(hwp.string(), R"({"이름":"김하늘","담임":"박선생"})");
  ASSERT_TRUE(ok.success) << ok.error;
  EXPECT_EQ(ok.text, "박선생\r\n김하늘 학생\r\n");
  EXPECT_EQ(ok.extracted, std::vector<std::string>{});

  // Values must be a JSON object of strings: empty text, an array, a number as a value and cut-off
  // JSON are each refused with the same message.
  for (const char* bad : {"", "[]", R"({"이름":3})", "{"})
    EXPECT_EQ(fields_.PreviewHwp(hwp.string(), bad).error, "변수 파싱 실패") << bad;
  testing::writeBytes(hwp, "binary");
  EXPECT_EQ(fields_.PreviewHwp(hwp.string(), "{}").error, "채우기 오류: 서식 파일을 열 수 없습니다");
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(TemplateFieldsTest, DialogsAskWithTheirTitlesAndFilters) {
  window_->scripted.queueAnswer({{"/home/t/서식.hwpx"}, ""});
  window_->scripted.queueAnswer({{}, ""});
  // This answer carries both a path and an error. The error wins, so the third call returns an
  // empty string, just as a cancelled dialog does.
  window_->scripted.queueAnswer({{"/x"}, "dialog failed"});
  window_->scripted.queueAnswer({{"/home/t/결과.hwp"}, ""});
  EXPECT_EQ(fields_.SelectTemplateFile(), "/home/t/서식.hwpx");
  EXPECT_EQ(fields_.SelectTemplateFile(), "");
  EXPECT_EQ(fields_.SelectSaveFile(), "");
  EXPECT_EQ(fields_.SelectSaveFile(), "/home/t/결과.hwp");
  const auto shown = window_->scripted.shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].title, "HWP 서식 파일 선택");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].display_name, "한글 문서 (*.hwp, *.hwpx)");
  EXPECT_EQ(shown[0].filters[0].pattern, "*.hwp;*.hwpx");
  EXPECT_EQ(shown[0].default_filename, "");
  EXPECT_EQ(shown[3].title, "저장할 경로 선택");
  EXPECT_EQ(shown[3].default_filename, "AI작성_결과.hwp");
  ASSERT_EQ(shown[3].filters.size(), 1u);
  EXPECT_EQ(shown[3].filters[0].display_name, "한글 문서 (*.hwp)");
  EXPECT_EQ(shown[3].filters[0].pattern, "*.hwp");

  // With no window to ask through, the call returns an empty string instead of failing.
  state_.setCtx(nullptr);
  EXPECT_EQ(fields_.SelectTemplateFile(), "");
}

TEST_F(TemplateFieldsTest, OpensThePathAsOneArgument) {
  fields_.OpenFileNatively(template_.string());
  const fs::path cwd = fs::current_path();
  // A relative name starting with a dash could be taken for an option by the opening program, so
  // it is made absolute. The empty path is passed on as it is.
  fields_.OpenFileNatively("-x.hwp");
  fields_.OpenFileNatively("");
  EXPECT_EQ(opener_.opened(), (std::vector<std::string>{template_.string(), (cwd / "-x.hwp").string(), ""}));
  opener_.failWith("xdg-open: not found");
  // EXPECT_THROW checks only the type, so the inner catch compares the message and throws again.
  EXPECT_THROW(
      {
        try {
          fields_.OpenFileNatively(template_.string());
        } catch (const core::OpError& e) {
          EXPECT_STREQ(e.what(), "xdg-open: not found");
          throw;
        }
      },
      core::OpError);
}

TEST_F(TemplateFieldsTest, ModificationTimeInMilliseconds) {
  // The second entry is the modification time: 1700000000 s and 123456789 ns give 1700000000123
  // ms, with the rest of the nanoseconds cut off. A missing file and an empty path give 0.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, template_.c_str(), times, 0), 0);
  EXPECT_EQ(fields_.GetFileModTimeMs(template_.string()), 1700000000123);
  EXPECT_EQ(fields_.GetFileModTimeMs((dir_.path() / "없음").string()), 0);
  EXPECT_EQ(fields_.GetFileModTimeMs(""), 0);
}

}  // namespace
}  // namespace kestrowan::documents
