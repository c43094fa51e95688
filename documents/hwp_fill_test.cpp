#include "documents/hwp_fill.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "base/base64.h"
#include "documents/template_test_support.h"
#include "hwp/engine_document.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using kestrowan::testing::readWholeFile;

using testing::documentText;
using testing::hwpxWith;

class HwpFillTest : public ::testing::Test {
 protected:
  fs::path writeTemplate(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_.path() / name;
    testing::writeBytes(path, bytes);
    return path;
  }

  kestrowan::testing::ScratchDir dir_{"hwp_fill"};
  testing::EngineRig engine_{dir_.path()};
  HwpFill& fill_ = engine_.fill;
  std::vector<std::chrono::milliseconds>& waits_ = engine_.waits;
};

TEST_F(HwpFillTest, FieldsAndMarkersFilledTemplateUnchanged) {
  const std::string bytes = hwpxWith({"@이름", "{{이름}}님 {{학년}} / {{이름}}", "학년 이름"});
  const fs::path tpl = writeTemplate("서식.hwpx", bytes), out = dir_.path() / "결과.hwpx";

  const FillHwpTemplateResult r = fill_.FillHwpTemplateMulti(tpl.string(), {{"이름", "김하늘"}, {"{{학년}}", "3학년"}}, out.string());

  EXPECT_EQ(base::dumpJson(base::Json(r)), R"({"success":true})");
  EXPECT_EQ(documentText(out), "김하늘\r\n김하늘님 3학년 / 김하늘\r\n학년 이름\r\n");
  EXPECT_EQ(readWholeFile(tpl), bytes);
  EXPECT_EQ(waits_, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)});
}

TEST_F(HwpFillTest, LineFeedsInValuesBecomeParagraphs) {
  const fs::path tpl = writeTemplate("a.hwpx", hwpxWith({"앞", "{{내용}}", "뒤"})), out = dir_.path() / "b.hwpx";
  ASSERT_TRUE(fill_.FillHwpTemplateMulti(tpl.string(), {{"내용", "a\nb\r\nc"}}, out.string()).success);
  EXPECT_EQ(documentText(out), "앞\r\na\r\nb\r\nc\r\n뒤\r\n");
}

TEST_F(HwpFillTest, SingleTextGoesToTheLeftmostPlaceholderOnly) {
  const std::string bytes = hwpxWith({"제목 [참고] {{내용}}", "다시 [참고]"});
  const fs::path tpl = writeTemplate("t.hwpx", bytes), out = dir_.path() / "o.hwpx";
  ASSERT_TRUE(fill_.FillHwpTemplate(tpl.string(), "가\n나", out.string()).success);
  EXPECT_EQ(documentText(out), "제목 가\r\n나 {{내용}}\r\n다시 가\r\n나\r\n");
  EXPECT_EQ(readWholeFile(tpl), bytes);
}

TEST_F(HwpFillTest, SingleTextWithoutPlaceholderIsAppended) {
  const fs::path tpl = writeTemplate("t.hwpx", hwpxWith({"안내문"})), out = dir_.path() / "o.hwpx";
  ASSERT_TRUE(fill_.FillHwpTemplate(tpl.string(), "본문\n둘째 줄", out.string()).success);
  EXPECT_EQ(documentText(out), "안내문\r\n\r\n[AI 자동 채우기 결과]\r\n본문\r\n둘째 줄\r\n");
}

// The word processor's own click-here form: every field filled and read back, and a name the
// form has no place for (as field or marker) named in the answer while the rest is saved; a
// marker found only as a marker counts as placed.
TEST_F(HwpFillTest, ABinaryFillNamesWhatFoundNoPlace) {
  const std::string bytes = readWholeFile(std::string(KESTROWAN_REALDOCS) + "/hwp-getting_clickhere_text.hwp");
  const fs::path tpl = writeTemplate("누름틀.hwp", bytes), out = dir_.path() / "결과.hwp";
  const std::optional<hwp::EngineDocument> original = hwp::EngineDocument::fromBytes(bytes);
  ASSERT_TRUE(original);
  const std::vector<std::string> names = original->fieldNames();
  ASSERT_FALSE(names.empty());
  std::map<std::string, std::string> values{{"없는이름", "x"}, {"{{없는표시}}", "y"}};
  for (size_t i = 0; i < names.size(); ++i) values[names[i]] = "채움" + std::to_string(i);

  const FillHwpTemplateResult r = fill_.FillHwpTemplateMulti(tpl.string(), values, out.string());
  EXPECT_EQ(base::dumpJson(base::Json(r)), R"({"success":true,"unmatched":["{{없는표시}}","없는이름"]})");
  const std::optional<hwp::EngineDocument> filled = hwp::EngineDocument::fromBytes(readWholeFile(out));
  ASSERT_TRUE(filled);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_NE(filled->text().find("채움" + std::to_string(i)), std::string::npos) << names[i];

  // The same form as HWPX answers alike.
  const fs::path hwpx = writeTemplate("누름틀.hwpx", *original->toBytes("HWPX"));
  EXPECT_EQ(base::dumpJson(base::Json(fill_.FillHwpTemplateMulti(hwpx.string(), {{"없는이름", "x"}}, (dir_.path() / "o.hwpx").string()))),
            R"({"success":true,"unmatched":["없는이름"]})");
}

TEST_F(HwpFillTest, FailuresAnswerWithTheirMessages) {
  const fs::path broken = writeTemplate("x.hwp", "not a document");
  const fs::path good = writeTemplate("g.hwpx", hwpxWith({"{{a}}"}));
  const std::string nowhere = (dir_.path() / "missing" / "o.hwpx").string();
  struct Case {
    FillHwpTemplateResult got;
    const char* want;
  } cases[] = {
      {fill_.FillHwpTemplateMulti(broken.string(), {{"a", "b"}}, (dir_.path() / "o.hwp").string()), "서식 파일을 열 수 없습니다"},
      {fill_.FillHwpTemplate(broken.string(), "b", (dir_.path() / "o.hwp").string()), "서식 파일을 열 수 없습니다"},
      {fill_.FillHwpTemplateMulti(good.string(), {{"a", "b"}}, nowhere), "저장 실패 (No such file or directory)"},
      {fill_.FillHwpTemplate(good.string(), "b", nowhere), "결과 파일을 저장하지 못했습니다 (No such file or directory)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.got.success);
    EXPECT_EQ(c.got.error, c.want);
  }
  // A failed job left the object usable: the next fill works.
  EXPECT_TRUE(fill_.FillHwpTemplateMulti(good.string(), {{"a", "b"}}, (dir_.path() / "ok.hwpx").string()).success);
}

// In a folder others can write, a template can be a FIFO (an open waits for a writer forever), a
// link to a device that never ends, or a folder: each is refused at once and nothing is read;
// a link to a real template is the teacher's own shortcut and still fills.
TEST_F(HwpFillTest, OnlyARegularFileIsReadAsATemplate) {
  const fs::path fifo = dir_.path() / "fifo.hwpx", zero = dir_.path() / "zero.hwpx", folder = dir_.path() / "folder.hwpx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  fs::create_directory(folder);
  const std::string out = (dir_.path() / "o.hwpx").string();
  for (const fs::path& hostile : {fifo, zero, folder}) {
    SCOPED_TRACE(hostile.filename().string());
    EXPECT_EQ(fill_.LoadLocalHwpInfo(hostile.string()).error, "파일을 읽을 수 없습니다");
    const FillHwpTemplateResult multi = fill_.FillHwpTemplateMulti(hostile.string(), {{"a", "b"}}, out);
    EXPECT_FALSE(multi.success);
    EXPECT_EQ(multi.error, "서식 파일을 열 수 없습니다");
    const FillHwpTemplateResult single = fill_.FillHwpTemplate(hostile.string(), "b", out);
    EXPECT_FALSE(single.success);
    EXPECT_EQ(single.error, "서식 파일을 열 수 없습니다");
    EXPECT_FALSE(fs::exists(out));
  }
  const fs::path real = writeTemplate("real.hwpx", hwpxWith({"{{a}} 안내"})), link = dir_.path() / "link.hwpx";
  fs::create_symlink(real, link);
  ASSERT_TRUE(fill_.FillHwpTemplateMulti(link.string(), {{"a", "가정"}}, out).success);
  EXPECT_EQ(documentText(out), "가정 안내\r\n");
  const LocalHwpInfo info = fill_.LoadLocalHwpInfo(link.string());
  EXPECT_TRUE(info.success) << info.error;
}

// The worker held busy past the caller's bound: the caller reports the time-out and returns, its
// arguments are gone, and the job the worker reaches later is skipped without writing anything.
TEST_F(HwpFillTest, AFillGivenUpOnIsSkippedAndWritesNothing) {
  const fs::path tpl = writeTemplate("busy.hwpx", hwpxWith({"{{이름}} 선생님"}));
  const fs::path out = dir_.path() / "abandoned_output_of_a_long_name.hwpx";
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] {
    engine_.sender.run(
        [&started, released] {
          started.set_value();
          released.wait();
          return std::string();
        },
        std::chrono::minutes(1));
  });
  started.get_future().wait();

  HwpJobs short_jobs{engine_.rig.worker, engine_.sender, std::chrono::milliseconds(50)};
  HwpFill short_fill{short_jobs, engine_.convert, engine_.pages, [](std::chrono::milliseconds) {}};
  {
    // Heap-held arguments that die before the job could run.
    auto path = std::make_unique<std::string>(tpl.string());
    auto values = std::make_unique<std::map<std::string, std::string>>(
        std::map<std::string, std::string>{{"이름", std::string(64, 'x')}});
    auto output = std::make_unique<std::string>(out.string());
    const FillHwpTemplateResult r = short_fill.FillHwpTemplateMulti(*path, *values, *output);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, "서식 채우기 시간 초과");
  }
  release.set_value();
  holder.join();
  // A job queued behind the abandoned one: once it has run, the worker is past the fill.
  EXPECT_FALSE(engine_.sender.run([] { return std::string(); }, std::chrono::minutes(1)).timed_out);
  EXPECT_FALSE(fs::exists(out));
  // The worker keeps serving: a fill with time to spare works.
  EXPECT_TRUE(fill_.FillHwpTemplateMulti(tpl.string(), {{"이름", "김"}}, out.string()).success);
}

TEST_F(HwpFillTest, InfoListsEachMarkerOnceWithPages) {
  const fs::path tpl = writeTemplate("i.hwpx", hwpxWith({"{{ 이름 }} 그리고 {{이름}}", "{{ 이름 }} {학년}"}));
  const LocalHwpInfo info = fill_.LoadLocalHwpInfo(tpl.string());
  ASSERT_TRUE(info.success) << info.error;
  EXPECT_EQ(info.extracted, (std::vector<std::string>{"{{ 이름 }}", "{{이름}}"}));
  EXPECT_EQ(info.text, "{{ 이름 }} 그리고 {{이름}}\r\n{{ 이름 }} {학년}\r\n");
  ASSERT_EQ(info.pages.size(), 1u);
  EXPECT_EQ(base::base64Decode(info.pages[0])->substr(0, 4), "\x89PNG");
}

TEST_F(HwpFillTest, InfoFailures) {
  EXPECT_EQ(base::dumpJson(base::Json(fill_.LoadLocalHwpInfo((dir_.path() / "없음.hwpx").string()))),
            R"({"success":false,"pages":null,"extracted":null,"error":"파일을 찾을 수 없습니다"})");
  EXPECT_EQ(fill_.LoadLocalHwpInfo(dir_.path().string()).error, "파일을 읽을 수 없습니다");
  const LocalHwpInfo binary = fill_.LoadLocalHwpInfo(writeTemplate("b.hwp", "binary").string());
  EXPECT_FALSE(binary.success);
  EXPECT_EQ(binary.error.rfind("미리보기 생성 실패: ", 0), 0u) << binary.error;
  EXPECT_TRUE(binary.extracted.empty());
}

TEST(FillPatterns, LeftmostPlaceholderKinds) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"제목 [참고] {{내용}}", "[참고]"},
      {"{{내용}} [참고]", "{{내용}}"},
      {"a <이름> b", "<이름>"},
      {"{학년} 반", "{학년}"},
      {"【기간】", "【기간】"},
      {"{{a}}", "{{a}}"},  // {{…}} wins over {…} at one place
      {"[] <> {} 없음", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(leftmostPlaceholder(c.text), c.want) << c.text;
}

TEST(FillPatterns, MarkersLineBreaksAndFormats) {
  EXPECT_EQ(collectMarkers("{{a}}{{ b }}{{a}} {{}} {{c"), (std::vector<std::string>{"{{a}}", "{{ b }}"}));
  EXPECT_EQ(normaliseLineBreaks("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\rd\r\n");
  EXPECT_EQ(templateOpenFormat("C:\\x\\A.HWPX"), "HWPX");
  EXPECT_EQ(templateOpenFormat("/x/a.hwp"), "HWP");
  EXPECT_EQ(templateOpenFormat("/x.hwpx/a"), "HWP");
  EXPECT_EQ(templateOpenFormat("a.hwpx.bak"), "HWP");
}

}  // namespace
}  // namespace kestrowan::documents
