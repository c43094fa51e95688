/*
 * Checks text decoding and name handling with tables, then runs whole conversions against a fake
 * worker and a fake automation object. The fixture supplies a scratch folder whose "tmp" stands
 * for the system's temporary folder, and a rig that runs a function from the test in place of the
 * word processor. The tests look at the tasks that function received, at the result records, and
 * at whether "tmp" is empty again afterwards. The folder search is tested with an environment held
 * in a map.
 */
#include "documents/hwp_convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/base64.h"
#include "base/test_file_limit.h"
#include "documents/hwp_convert_folder.h"
#include "documents/hwp_convert_text.h"
#include "documents/hwp_test_rig.h"
#include "hwp/hwp_fake_automation.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

TEST(HwpTextDecoding, FirstRuleThatApplies) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // Byte strings with a NUL are given with their length, since a plain literal would stop there.
  // In the emoji row 3D D8 00 DE are the units D83D and DE00, which join to U+1F600, four bytes in
  // UTF-8. The unpaired row has the same high half followed by "A": the half becomes U+FFFD and
  // the "A" survives.
  const Case cases[] = {
      {"FF FE alone", std::string("\xFF\xFE", 2), ""},
      {"UTF-16 with a last odd byte", std::string("\xFF\xFE\x41\x00\x42", 5), "A"},
      {"UTF-16 Hangul", std::string("\xFF\xFE\x5C\xD5\x00\xAE", 6), "한글"},
      {"UTF-16 emoji pair is one character", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16 unpaired surrogate", std::string("\xFF\xFE\x3D\xD8\x41\x00", 6), "\xEF\xBF\xBD" "A"},
      {"UTF-16 lone low surrogate", std::string("\xFF\xFE\x00\xDE", 4), "\xEF\xBF\xBD"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF가나다", "가나다"},
      {"plain UTF-8", "학생 명단\r\n", "학생 명단\r\n"},
      {"empty", "", ""},
      {"EUC-KR Hangul", "\xC7\xD1\xB1\xDB \xB9\xAE\xBC\xAD", "한글 문서"},
      {"CP949 extended Hangul", "\x8C\x63", "\xEB\x98\xA0"},
      {"neither: bytes as they are", "\xFF\x41", "\xFF\x41"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeHwpText(c.bytes), c.text) << c.name;
}

TEST(HwpInputCopyName, OnlyTheLastElementStaysInsideTheFolder) {
  struct Case {
    const char* given;
    const char* copy;
  };
  // Both separators count on every platform. "a/.." and "dir/" show that the fixed name is chosen
  // after the cut, when only ".." or nothing is left.
  for (const Case& c : {Case{"plan.hwpx", "plan.hwpx"}, Case{"a/b/plan.hwp", "plan.hwp"}, Case{"C:\\docs\\plan.hwp", "plan.hwp"},
                        Case{"../../etc/passwd", "passwd"}, Case{"..\\..\\x.hwp", "x.hwp"}, Case{"", "input"},
                        Case{".", "input"}, Case{"..", "input"}, Case{"a/..", "input"}, Case{"dir/", "input"}})
    EXPECT_EQ(hwpInputCopyName(c.given), c.copy) << c.given;
}

// NUL cuts a name short at the file call ("escape4\0.pdf" became "escape4"); every control
// character is refused, and ordinary Korean, spaces and punctuation are not.
TEST(HoldsControlCharacter, RefusesEveryControlAndNothingElse) {
  struct Case {
    std::string name;
    bool refused;
  };
  // The C1 rows use C2 85 and C2 9F, the second being the last of that range. C2 A0, the no-break
  // space, lies one past it and has to be accepted.
  for (const Case& c : {Case{std::string("escape4\0.pdf", 12), true}, Case{"a\nb.pdf", true}, Case{"a\rb", true},
                        Case{"tab\t.pdf", true}, Case{"\x1b[31m.pdf", true}, Case{"del\x7f.pdf", true},
                        Case{"c1\xc2\x85.pdf", true}, Case{"c1\xc2\x9f", true}, Case{"가정통신문 (2024).hwpx", false},
                        Case{"~!@#$%^&()_+{}[];',.pdf", false}, Case{"\xc2\xa0nbsp.pdf", false}, Case{"", false}}) {
    EXPECT_EQ(holdsControlCharacter(c.name), c.refused) << c.name;
  }
}

// Member order matters: the rig takes the automation object and the sender takes the rig's queue,
// so each must be constructed after what it refers to.
class HwpConvertTest : public ::testing::Test {
 public:
  void SetUp() override { fs::create_directories(root_ / "tmp"); }
  // The worker runs this conversion in place of the word processor.
  void startWorker(std::function<std::string(const HwpTask&)> conversion) { rig_.startWith(std::move(conversion)); }
  // Shows that each conversion folder was removed, since they are all made under "tmp".
  bool tempEmpty() const { return fs::is_empty(root_ / "tmp"); }

  kestrowan::testing::ScratchDir scratch_{"hwp_convert"};
  const fs::path& root_ = scratch_.path();
  hwp::FakeHwpAutomation automation_;
  testing::WorkerRig rig_{automation_};
  HwpTaskSender sender_{rig_.queue};
};

TEST_F(HwpConvertTest, NamesOfTheCopyTheOutputAndTheResult) {
  std::vector<HwpTask> seen;
  std::vector<std::string> copies;
  // The input has to be read inside this function, because the folder is gone once ConvertHwp
  // returns. What it writes names the requested type, so the result shows which type reached the
  // worker.
  startWorker([&](const HwpTask& t) {
    seen.push_back(t);
    std::ifstream in(t.input_path, std::ios::binary);
    copies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ofstream(t.output_path, std::ios::binary) << "%PDF-1.5 " << t.output_type;
    return std::string();
  });
  HwpConvert convert(sender_, automation_, root_ / "tmp");
  const std::string doc = base::base64Encode("HWPX bytes");

  HwpConvertResult pdf = convert.ConvertHwp("학교/2024/가정통신문.hwpx", doc, "pdf");
  EXPECT_TRUE(pdf.success);
  // The result keeps the whole given path, while the copy in the folder below uses only its last
  // element.
  EXPECT_EQ(pdf.file_name, "학교/2024/가정통신문.hwpx.pdf");
  EXPECT_EQ(base::base64Decode(pdf.data), "%PDF-1.5 pdf");
  // "%PDF-1.5 " is 9 bytes and "pdf" 3, so the size counts the decoded bytes and not the longer
  // Base64 text.
  EXPECT_EQ(pdf.size, 12);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(fs::path(seen[0].input_path).filename(), "가정통신문.hwpx");
  EXPECT_EQ(fs::path(seen[0].input_path).parent_path().parent_path(), root_ / "tmp");
  // rfind with position 0 tests for a prefix; the rest of the folder name is random.
  EXPECT_EQ(fs::path(seen[0].input_path).parent_path().filename().string().rfind("hwp_", 0), 0u);
  EXPECT_EQ(fs::path(seen[0].output_path).filename(), "out.pdf");
  EXPECT_EQ(copies[0], "HWPX bytes");
  EXPECT_TRUE(tempEmpty());

  // An unknown type falls back to the PDF names, yet the task still says "txt".
  HwpConvertResult txt = convert.ConvertHwp("plan.hwp", doc, "txt");
  EXPECT_EQ(txt.file_name, "plan.hwp.pdf");
  EXPECT_EQ(fs::path(seen[1].output_path).filename(), "out.pdf");
  EXPECT_EQ(seen[1].output_type, "txt");

  HwpConvertResult image = convert.ConvertHwp("plan.hwp", doc, "image");
  EXPECT_EQ(image.file_name, "plan.hwp.png");
  EXPECT_EQ(fs::path(seen[2].output_path).filename(), "out.png");

  // A name that climbs out of the folder lands inside it all the same.
  convert.ConvertHwp("../../../escape.hwp", doc, "pdf");
  // Two levels up from the copy is "tmp", so the copy sits directly in a conversion folder in
  // spite of the "../" steps.
  EXPECT_EQ(fs::path(seen[3].input_path).parent_path().parent_path(), root_ / "tmp");
  EXPECT_FALSE(fs::exists(root_ / "escape.hwp"));

  HwpTextResult text = convert.ConvertHwpToText("a\\b.hwpx", doc);
  EXPECT_TRUE(text.success);
  // ConvertHwpToText asks for type "txt" itself. The fake's plain ASCII output passes through
  // decoding unchanged.
  EXPECT_EQ(text.text, "%PDF-1.5 txt");
  EXPECT_EQ(fs::path(seen[4].output_path).filename(), "out.txt");
  EXPECT_EQ(fs::path(seen[4].input_path).filename(), "b.hwpx");
  EXPECT_EQ(fs::path(seen[4].input_path).parent_path().filename().string().rfind("hwptext_", 0), 0u);
  EXPECT_TRUE(tempEmpty());
}

TEST_F(HwpConvertTest, FailuresAnswerWithTheirMessages) {
  // Atomic because the test changes it while the worker's function reads it.
  std::atomic<int> mode{0};
  startWorker([&](const HwpTask& t) {
    if (mode == 1) return std::string("HWP 파일 열기 실패");
    if (mode == 2) return std::string();  // success, but nothing written
    std::ofstream(t.output_path) << "x";
    return std::string();
  });
  HwpConvert convert(sender_, automation_, root_ / "tmp");
  const std::string doc = base::base64Encode("bytes");

  EXPECT_EQ(convert.ConvertHwp("a.hwp", "%%%", "pdf").error, "데이터 디코딩 실패");
  // The length 6 keeps the NUL inside the first name; without it the string would be just "a" and
  // be accepted.
  for (const std::string name : {std::string("a\0.hwp", 6), std::string("a\n.hwp")}) {
    EXPECT_EQ(convert.ConvertHwp(name, doc, "pdf").error, "파일 이름에 쓸 수 없는 문자가 있습니다");
    EXPECT_EQ(convert.ConvertHwpToText(name, doc).error, "파일 이름에 쓸 수 없는 문자가 있습니다");
  }
  EXPECT_EQ(convert.ConvertHwpToText("a.hwp", "%%%").error, "데이터 디코딩 실패");
  // The parent folder does not exist, so no conversion folder can be made in it.
  HwpConvert no_temp(sender_, automation_, root_ / "missing");
  EXPECT_EQ(no_temp.ConvertHwp("a.hwp", doc, "pdf").error, "임시 폴더 생성 실패");
  EXPECT_EQ(no_temp.ConvertHwpToText("a.hwp", doc).error, "임시 폴더 생성 실패");
  mode = 1;
  HwpConvertResult opened = convert.ConvertHwp("a.hwp", doc, "pdf");
  EXPECT_FALSE(opened.success);
  EXPECT_EQ(opened.error, "HWP 파일 열기 실패");
  EXPECT_EQ(opened.file_name, "");
  EXPECT_EQ(opened.size, 0);
  EXPECT_EQ(convert.ConvertHwpToText("a.hwp", doc).error, "HWP 파일 열기 실패");
  mode = 2;
  // The worker reported success but left no file, so the failure appears only on reading.
  // ConvertHwp adds the reason and the path, while the text conversion gives its fixed message.
  const std::string unreadable = convert.ConvertHwp("a.hwp", doc, "pdf").error;
  EXPECT_EQ(unreadable.rfind("변환된 파일 읽기 실패: open ", 0), 0u) << unreadable;
  EXPECT_NE(unreadable.find("out.pdf"), std::string::npos);
  EXPECT_EQ(convert.ConvertHwpToText("a.hwp", doc).error, "텍스트 읽기 실패");
  EXPECT_TRUE(tempEmpty());

  base::Json failed = convert.ConvertHwp("a.hwp", "%%%", "pdf");
  // A failed conversion still writes every key, with empty values. The text record below leaves
  // "error" out when it succeeded.
  EXPECT_EQ(failed.dump(), R"({"success":false,"file_name":"","data":"","size":0,"error":"데이터 디코딩 실패"})");
  HwpTextResult ok{true, "본문", ""};
  EXPECT_EQ(base::Json(ok).dump(), R"({"success":true,"text":"본문"})");
}

// With no room for the input copy the answer says the disk is full, not that the document could
// not be opened, and the worker is never asked.
TEST_F(HwpConvertTest, AFullDiskIsReportedAtTheInputCopy) {
  std::atomic<int> jobs{0};
  startWorker([&](const HwpTask&) {
    ++jobs;
    return std::string("HWP 파일 열기 실패");
  });
  HwpConvert convert(sender_, automation_, root_ / "tmp");
  const std::string doc = base::base64Encode("a document longer than the room left");
  const std::string full = "원본 파일 읽기 실패 (저장 공간이 부족하여 저장하지 못했습니다)";
  // The document is 36 bytes and the limit 4, so writing the copy fails partway. The limit stays
  // in force until the test ends, so both conversions meet it.
  base::test_support::ScopedFileSizeLimit no_room(4);
  EXPECT_EQ(convert.ConvertHwp("a.hwp", doc, "pdf").error, full);
  EXPECT_EQ(convert.ConvertHwpToText("a.hwp", doc).error, full);
  EXPECT_EQ(jobs, 0);
  EXPECT_TRUE(tempEmpty());
}

TEST_F(HwpConvertTest, NoReplyInTimeIsATimeOut) {
  // No worker takes the job, and every reading of the clock is 1000 s later than the last.
  auto ticks = std::make_shared<std::atomic<int64_t>>(0);
  HwpTaskSender late(rig_.queue, [ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds(*ticks += 1000)); });
  HwpConvert convert(late, automation_, root_ / "tmp");
  EXPECT_EQ(convert.ConvertHwp("a.hwp", base::base64Encode("x"), "pdf").error, "변환 시간 초과");
  // Takes off the queue whatever job the first call left there, so the second starts with none
  // waiting.
  rig_.queue.tryPop();
  EXPECT_EQ(convert.ConvertHwpToText("a.hwp", base::base64Encode("x")).error, "텍스트 추출 시간 초과");
  EXPECT_TRUE(tempEmpty());
}

TEST_F(HwpConvertTest, CheckHancomFoldersThenProgIds) {
  const fs::path program_files = root_ / "Program Files";
  std::map<std::string, std::string> env;
  // The map is captured by reference, so later changes to `env` reach the same object. A name not
  // in it reads as an empty string, just like an unset variable.
  HwpConvert convert(sender_, automation_, root_ / "tmp", [&](const std::string& k) { return env[k]; });
  automation_.registered.clear();

  EXPECT_EQ(base::Json(convert.CheckHancom()).dump(), R"({"installed":false,"path":"","version":""})");
  // With no base set, every folder entry is skipped and the three ProgIDs are tried in table
  // order.
  EXPECT_EQ(automation_.attempts, (std::vector<std::string>{"HWPFrame.HwpObject", "Hwp.HwpObject", "HWPFrame.HwpObject.1"}));

  fs::create_directories(program_files / "HNC" / "Office 2022");
  env["ProgramFiles"] = program_files.string();
  HancomAvailability office = convert.CheckHancom();
  EXPECT_TRUE(office.installed);
  EXPECT_EQ(office.version, "2022");
  EXPECT_EQ(office.path, (program_files / "HNC" / "Office 2022").string());

  fs::create_directories(program_files / "HNC" / "Hwp 2024");
  // "Office 2022" still exists; "Hwp 2024" wins by standing earlier in the table.
  EXPECT_EQ(convert.CheckHancom().version, "2024");

  const fs::path x86 = root_ / "Program Files (x86)";
  fs::create_directories(x86 / "HNC" / "Hwp 2020");
  // Replacing the whole map unsets ProgramFiles, whose entries would otherwise be found first.
  env = {{"ProgramFiles(x86)", x86.string()}};
  EXPECT_EQ(convert.CheckHancom().path, (x86 / "HNC" / "Hwp 2020").string());

  // An unset base is skipped: folders under the working folder do not count.
  const fs::path cwd = fs::current_path();
  fs::create_directories(root_ / "work" / "HNC" / "Hwp 2024");
  // The working folder now holds a matching "HNC/Hwp 2024", which a relative probe would find. It
  // belongs to the whole process, so it is put back straight after the call.
  fs::current_path(root_ / "work");
  env.clear();
  automation_.registered = {"HWPFrame.HwpObject.1"};
  HancomAvailability com = convert.CheckHancom();
  fs::current_path(cwd);
  EXPECT_TRUE(com.installed);
  EXPECT_EQ(com.version, "COM 등록됨");
  EXPECT_EQ(com.path, "Registry");
  // One object over all the calls: the folder matches never reached the automation object, and the
  // first call could create none.
  EXPECT_EQ(automation_.created.size(), 1u);
}

}  // namespace
}  // namespace kestrowan::documents
