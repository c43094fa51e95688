/*
 * Runs the commands in process through runDocumentEngine, with string streams for its output, and
 * checks the status, the text and the files left behind. The fixture writes the template from
 * formArchive into a scratch folder, and its values method writes the JSON input when a test needs
 * it. Two tests also fill through EngineRig, the program's own way, to hold both to the same
 * result. Others cover refused inputs, the renderer's lines and binary HWP files.
 */
#include "documents/document_engine.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "base/json.h"
#include "documents/office_test_fakes.h"
#include "documents/template_test_support.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/test_pdf.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using kestrowan::testing::readWholeFile;
using hwp::testing::makeArchive;
using hwp::testing::readArchive;

// The section element is left open; formArchive adds the paragraphs and the closing tag.
constexpr const char* kSectionHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?><hs:sec xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" )"
    R"(xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph">)";

// The begin and end marks are tied together by id, with the prompt text between them that a fill
// replaces. Each field in a section therefore needs an id of its own, while names may repeat.
std::string field(const std::string& id, const std::string& name) {
  return R"(<hp:run charPrIDRef="0"><hp:ctrl><hp:fieldBegin id=")" + id + R"(" type="CLICK_HERE" name=")" + name +
         R"(" editable="1" dirty="0"/></hp:ctrl><hp:t>여기에 입력</hp:t><hp:ctrl><hp:fieldEnd beginIDRef=")" + id +
         R"("/></hp:ctrl></hp:run>)";
}

std::string para(const std::string& runs) { return R"(<hp:p paraPrIDRef="0" styleIDRef="0">)" + runs + "</hp:p>"; }
// The text goes in as raw XML, so it must not hold a bare < or &.
std::string textRun(const std::string& text) { return R"(<hp:run charPrIDRef="0"><hp:t>)" + text + "</hp:t></hp:run>"; }

// A form with two click-here fields (one of them twice), a marker, a link and a picture entry.
std::string formArchive() {
  // The name 이름 stands under ids 1 and 3, so a listing has to merge the two and a fill has to
  // reach both. The HYPERLINK field has a name as well, but it must not be listed as something to
  // fill in.
  const std::string section = std::string(kSectionHead) + para(textRun("성명: ") + field("1", "이름")) +
                              para(textRun("학년: ") + field("2", "학년")) + para(textRun("확인: ") + field("3", "이름")) +
                              para(textRun("내용: {{내용}}")) +
                              para(R"(<hp:run><hp:ctrl><hp:fieldBegin id="9" type="HYPERLINK" name="link"/></hp:ctrl></hp:run>)") +
                              "</hs:sec>";
  // The section is the fourth entry, and tests below read it as index 3, so a new entry belongs
  // after it.
  return makeArchive({{"mimetype", "application/hwp+zip"},
                      {"version.xml", R"(<?xml version="1.0"?><hv:HCFVersion xmlns:hv="urn:v" major="5"/>)"},
                      {"Contents/header.xml", R"(<?xml version="1.0"?><hh:head xmlns:hh="urn:h"><hh:refList/></hh:head>)"},
                      {"Contents/section0.xml", section},
                      {"BinData/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0binary", 18)}});
}

struct EngineRun {
  int status;
  std::string out, err;
};

// Fresh streams for each call keep the output of one run out of the next.
EngineRun engine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runDocumentEngine(args, out, err);
  return {status, out.str(), err.str()};
}

class DocumentEngineTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so every test starts with an unchanged
  // template.
  DocumentEngineTest() { testing::writeBytes(template_, formArchive()); }
  // Returns the path of the file it has just written, so the call can stand directly in an
  // argument list.
  std::string values(const std::string& json) {
    testing::writeBytes(values_, json);
    return values_.string();
  }

  // dir_ has to be declared before the paths, because they are computed from it and members are
  // built in order.
  kestrowan::testing::ScratchDir dir_{"document_engine"};
  const fs::path template_ = dir_.path() / "가정통신문 양식.hwpx", values_ = dir_.path() / "values.json",
                 target_ = dir_.path() / "결과.hwpx";
};

TEST_F(DocumentEngineTest, ExtractListsNamedFieldsOnceThenMarkers) {
  const EngineRun run = engine({"extract", template_.string()});
  EXPECT_EQ(run.status, 0);
  // The fields come in document order with 이름 only once, then the marker, which keeps its braces
  // as its name.
  EXPECT_EQ(run.out,
            R"({"success":true,"fields":[{"name":"이름","label":"이름"},{"name":"학년","label":"학년"},)"
            R"({"name":"{{내용}}","label":"{{내용}}"}]})"
            "\n");
}

TEST_F(DocumentEngineTest, FillPlacesFieldsAndMarkersAndKeepsEveryOtherEntry) {
  // The values hold characters that XML must escape, a line break, and the key 없는칸, which the
  // template lacks and which must come back as unmatched.
  const EngineRun run = engine({"fill", template_.string(), target_.string(),
                          values(R"({"이름":"김하늘 <3학년 & 반장>","{{내용}}":"첫 줄\n둘째 줄","학년":"3","없는칸":"x"})")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"success\":true,\"unmatched\":[\"없는칸\"]}\n");

  const auto before = readArchive(formArchive());
  const auto after = readArchive(readWholeFile(target_));
  // The counts must agree first, since the loop reads both lists by the same index.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    // The section is the one entry a fill may change; its text is checked below.
    if (before[i].name == "Contents/section0.xml") continue;
    EXPECT_EQ(after[i].data, before[i].data) << before[i].name;
  }
  pugi::xml_document section;
  ASSERT_TRUE(section.load_string(after[3].data.c_str(), pugi::parse_default | pugi::parse_declaration));
  std::string text;
  // The bar after each text element shows where it ends: the line break in the value has split the
  // marker's paragraph into two elements. Matching by local-name() leaves the namespace prefix out
  // of the comparison.
  for (pugi::xpath_node t : section.select_nodes("//*[local-name()='t']")) text += std::string(t.node().text().get()) + "|";
  EXPECT_EQ(text, "성명: |김하늘 <3학년 & 반장>|학년: |3|확인: |김하늘 <3학년 & 반장>|내용: 첫 줄|둘째 줄|");
}

// The scripts' fill and the program's own fill of a template make the same document.
TEST_F(DocumentEngineTest, FillsAsTheProgramItselfDoes) {
  testing::EngineRig rig{dir_.path()};
  // One value breaks its line with \n and another with \r\n, and the third holds markup
  // characters, so the two fills are compared where they could differ.
  const std::map<std::string, std::string> values = {
      {"이름", "김하늘\n(반장)"}, {"{{내용}}", "첫 줄\r\n둘째 줄"}, {"학년", "3 & 4 <통합>"}};
  const fs::path by_program = dir_.path() / "program.hwpx";
  ASSERT_TRUE(rig.fill.FillHwpTemplateMulti(template_.string(), values, by_program.string()).success);
  base::Json json = base::Json::object();
  for (const auto& [key, value] : values) json[key] = value;
  // The local map hides the fixture's method of the same name, hence this->.
  ASSERT_EQ(engine({"fill", template_.string(), target_.string(), this->values(base::dumpJson(json))}).status, 0);
  // The XML of the section must agree byte for byte, which is stricter than the comparison of the
  // text that follows.
  EXPECT_EQ(readArchive(readWholeFile(target_))[3].data, readArchive(readWholeFile(by_program))[3].data);
  EXPECT_EQ(testing::documentText(target_), testing::documentText(by_program));
}

// Both fills into a folder anyone can write, where links stand at the target and at the temporary
// names earlier versions used: the linked file is untouched and the target ends a regular file.
TEST_F(DocumentEngineTest, FillsIntoASharedFolderNeverWriteThroughPlantedLinks) {
  testing::EngineRig rig{dir_.path()};
  const fs::path shared = dir_.path() / "공용";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  const fs::path secret = dir_.path() / "teacher.secret";
  testing::writeBytes(secret, "the teacher's own");
  const fs::path by_script = shared / "script.hwpx", by_program = shared / "program.hwpx";
  for (const fs::path& target : {by_script, by_program}) {
    // Each target gets three links, one at its own path and two beside it, so six in all lead to
    // the same file. The process id fits because the engine runs inside the test process.
    for (const std::string& planted : {std::string(), std::string(".kestrowan-saving"), ".filling-" + std::to_string(::getpid())}) {
      fs::create_symlink(secret, target.string() + planted);
    }
  }
  // The output is checked and not the status, because a failed fill ends with status 0 as well.
  ASSERT_EQ(engine({"fill", template_.string(), by_script.string(), values(R"({"이름":"김하나"})")}).out.rfind("{\"success\":true", 0), 0u);
  ASSERT_TRUE(rig.fill.FillHwpTemplateMulti(template_.string(), {{"이름", "김하나"}}, by_program.string()).success);
  EXPECT_EQ(readWholeFile(secret), "the teacher's own");
  for (const fs::path& target : {by_script, by_program}) {
    // symlink_status does not follow links, so a target that was still a link would fail here even
    // if it led to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << target;
    EXPECT_NE(testing::documentText(target).find("김하나"), std::string::npos) << target;
  }
}

TEST_F(DocumentEngineTest, FailuresAnswerAKoreanResultAndLeaveNoTarget) {
  const std::string missing = (dir_.path() / "none").string(), no_folder = (dir_.path() / "없는 폴더" / "x.hwpx").string();
  // The rows fail at successive steps of fill: the values, then the template, then the saving. The
  // fourth row passes the values file itself as the template, which can be read but is no HWPX.
  struct Case {
    std::string values;  // written to the values file; empty: no values file
    std::string template_path, target;
    const char* error;
  } cases[] = {
      {"[1,2]", template_.string(), target_.string(), "입력값이 올바른 JSON 객체가 아닙니다"},
      {"", template_.string(), target_.string(), "입력값 파일을 읽을 수 없습니다"},
      {"{}", missing, target_.string(), "서식 파일을 읽을 수 없습니다"},
      {"{}", values_.string(), target_.string(), "HWPX 서식으로 열 수 없는 파일입니다"},
      {"{}", template_.string(), no_folder, "채운 서식을 저장하지 못했습니다"},
  };
  // Status 0 is expected for a failed result too. The default true makes an answer without a
  // success key fail the check.
  auto errorOf = [](const EngineRun& run) {
    EXPECT_EQ(run.status, 0);
    const auto answer = base::parseJson(run.out);
    EXPECT_TRUE(answer && base::jsonBool(*answer, "success", true) == false) << run.out;
    return answer ? base::jsonString(*answer, "error") : run.out;
  };
  for (const Case& c : cases) {
    // Removing the file first means that a row with empty values really has none, not those of the
    // row before.
    fs::remove(values_);
    if (!c.values.empty()) values(c.values);
    // The path is given directly, because calling values() here would create the file that one row
    // needs absent.
    EXPECT_EQ(errorOf(engine({"fill", c.template_path, c.target, values_.string()})), c.error);
  }
  EXPECT_EQ(errorOf(engine({"extract", missing})), std::string("서식 파일을 읽을 수 없습니다"));
  // The last row left {} in the values file, so it can be read but does not open as a template.
  EXPECT_EQ(errorOf(engine({"extract", values_.string()})), std::string("HWPX 서식으로 열 수 없는 파일입니다"));
  EXPECT_FALSE(fs::exists(target_));
  // A temporary file left behind by the failed save would show up here by its prefix.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".kestrowan-", 0), std::string::npos);
}

// The fields of a template that is a FIFO, a link to a device or a folder: refused at once.
TEST_F(DocumentEngineTest, OnlyARegularFileIsReadAsATemplate) {
  const fs::path fifo = dir_.path() / "fifo.hwpx", zero = dir_.path() / "zero.hwpx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  // Opening a FIFO for reading normally waits for a writer and /dev/zero has no end, so reading
  // them like plain files would hang or run on to the size limit.
  for (const fs::path& hostile : {fifo, zero, dir_.path()}) {
    const EngineRun run = engine({"extract", hostile.string()});
    EXPECT_EQ(run.out, "{\"success\":false,\"error\":\"서식 파일을 읽을 수 없습니다\"}\n") << hostile;
    EXPECT_EQ(engine({"markdown", hostile.string()}).err, "문서를 읽을 수 없습니다\n") << hostile;
  }
  const fs::path link = dir_.path() / "link.hwpx";
  fs::create_symlink(template_, link);
  // A link as such is accepted as long as it leads to a regular file.
  EXPECT_NE(engine({"extract", link.string()}).out.find("\"success\":true"), std::string::npos);
}

TEST_F(DocumentEngineTest, WrongCommandLinesAndUnreadableDocumentsEndWithStatusOne) {
  // This file can be read but is neither a PDF nor a document, so markdown must refuse it by its
  // content.
  testing::writeBytes(values_, "plain text");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"extract"}, {"fill", template_.string()}, {"markdown"}, {"erase", template_.string()},
           {"markdown", values_.string()}, {"markdown", (dir_.path() / "none.pdf").string()}}) {
    const EngineRun run = engine(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    // The first line break is also the last character, so there is exactly one line. Empty output
    // would pass this as well, with npos on both sides, which is why the check above is needed.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// The page renderer's child: the renderer's lines, and the reason of a refused document.
TEST_F(DocumentEngineTest, RenderAnswersInTheRenderersLines) {
  const fs::path out = dir_.path() / "pages";
  fs::create_directories(out);
  testing::writeBytes(dir_.path() / "two.pdf", kestrowan::testing::blankPagesPdf(2));
  const EngineRun two = engine({"render", (dir_.path() / "two.pdf").string(), out.string()});
  EXPECT_EQ(two.status, 0);
  // Page files are numbered from 1 with four digits, and their paths lie in the folder given on
  // the command line.
  EXPECT_EQ(two.out, "PAGECOUNT:2\nPAGE:" + (out / "page_0001.png").string() + "\nPAGE:" +
                         (out / "page_0002.png").string() + "\n");
  // 501 pages is one more than the 500 named in the message.
  testing::writeBytes(dir_.path() / "many.pdf", kestrowan::testing::blankPagesPdf(501));
  const EngineRun many = engine({"render", (dir_.path() / "many.pdf").string(), out.string()});
  EXPECT_EQ(many.status, 0);
  // The leading line break shows that the reason starts a line of its own after other output.
  EXPECT_NE(many.out.find("\nREASON:500쪽을 넘는 문서입니다\n"), std::string::npos) << many.out;
  // A missing folder is a wrong command line and not a refused document, hence status 1.
  EXPECT_EQ(engine({"render", (dir_.path() / "two.pdf").string()}).status, 1);
}

// A binary HWP (made by a writer of another tool, see the fixtures' README) is listed and read
// as Markdown like an HWPX.
TEST_F(DocumentEngineTest, ListsAndReadsABinaryHwp) {
  const fs::path fixtures = KESTROWAN_HWP5_FIXTURES;
  const EngineRun fields = engine({"extract", (fixtures / "template.hwp").string()});
  EXPECT_EQ(fields.status, 0);
  const std::optional<base::Json> answer = base::parseJson(fields.out);
  // An assertion that stops the test, because the loop below dereferences the answer.
  ASSERT_TRUE(answer && answer->value("success", false)) << fields.out;
  std::vector<std::string> names;
  for (const auto& f : (*answer)["fields"]) names.push_back(f["name"].get<std::string>());
  // front() must not be called on an empty list, so the test stops here if there are no names.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "이름");
  EXPECT_NE(std::find(names.begin(), names.end(), "{{내용}}"), names.end());

  const EngineRun text = engine({"markdown", (fixtures / "table.hwp").string()});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("표 앞 문단"), std::string::npos) << text.out;
  // A bar marks the cells of a Markdown table, so the table must have come out as more than plain
  // paragraphs.
  EXPECT_NE(text.out.find("|"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace kestrowan::documents
