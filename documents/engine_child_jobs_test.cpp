// The worker's jobs served by the document-engine child: a document is opened and laid out only
// there, under limits the kernel enforces; a child stopped at a limit answers with that reason,
// once, and the next job gets a child of its own.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <thread>

#include "base/base64.h"
#include "base/child_end.h"
#include "base/process_runner.h"
#include "documents/dialog_window_test_support.h"
#include "documents/doc_upload.h"
#include "documents/hwp_convert.h"
#include "documents/hwp_task_execution.h"
#include "documents/hwp_test_rig.h"
#include "documents/linked_document_engine.h"
#include "documents/markdown_convert.h"
#include "documents/office_test_fakes.h"
#include "documents/pdf_pages.h"
#include "documents/template_test_support.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_test_archive.h"
#include "platform/child_hwp_automation.h"
#include "platform/pdf_renderer.h"
#include "tests/fakes/fake_peer.h"
#include "tests/fakes/peak_memory.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using base::base64Encode;

constexpr const char* kTooLarge = "HWP 파일 열기 실패 (문서가 너무 커서 열 수 없습니다)";
constexpr const char* kPagesTooLarge = "페이지 이미지를 생성하지 못했습니다 (문서가 너무 커서 열 수 없습니다)";

std::string hwpxOfSections(const std::vector<std::string>& bodies) {
  hwp::testing::ArchiveEntries entries{
      {"mimetype", "application/hwp+zip"},
      {"Contents/header.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"/>)"}};
  for (size_t i = 0; i < bodies.size(); ++i)
    entries.push_back({"Contents/section" + std::to_string(i) + ".xml",
                       R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" + bodies[i] +
                           "</hs:sec>"});
  return hwp::testing::makeArchive(entries);
}

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One element of millions of attributes: small on disk and within every cap the engine counts,
// more than a document's budget as parsed nodes (four such parts took 2.6 GB in the program).
std::string attributeShape() { return hwpxOfSections({"<hp:p" + repeat(R"( a="")", 13'300'000) + "/>"}); }

// The children this process has now: once a job has ended, only the spare started for the next.
size_t childCount() {
  size_t count = 0;
  std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir("/proc/self/task"), ::closedir);
  for (dirent* task; tasks && (task = ::readdir(tasks.get()));) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
    for (std::string pid; in >> pid;) ++count;
  }
  return count;
}

std::vector<std::string> serveCommand() { return {KESTROWAN_ENGINE_CHILD, "serve"}; }

// The worker with its conversions over children started by `command`.
class ChildRig {
 public:
  // `spare`: as the program runs it; the stand-ins are counted per start and run without one.
  ChildRig(const fs::path& dir, std::vector<std::string> command, std::chrono::seconds cpu = platform::kEngineJobCpuLimit,
           bool spare = true)
      : automation(std::move(command), cpu, platform::kEngineJobWallLimit, spare), execution(rig.worker, engine_source, dir), convert(sender, automation, dir),
        office(office_converter, dir), pages(sender, renderer, office, dir),
        markdown(office, convert, quenlo, commands, dir) {
    loop_ = std::thread([this] { rig.worker.startHwpWorker(); });
  }
  ~ChildRig() {
    rig.queue.close();
    loop_.join();
  }

  platform::ChildHwpAutomation automation;
  LinkedEngineSource engine_source;
  testing::WorkerRig rig{automation};
  HwpTaskExecution execution;
  HwpTaskSender sender{rig.queue};
  HwpConvert convert;
  testing::FakeOfficeConverter office_converter;
  platform::PopplerPdfRenderer renderer;
  OfficeConvert office;
  PdfPages pages;
  QuenloScripts quenlo{"/nonexistent"};  // no parser: the HWP text job is the extractor
  EngineCommands commands{{KESTROWAN_ENGINE_CHILD}};
  MarkdownConvert markdown;

 private:
  std::thread loop_;
};

class EngineChildJobsTest : public ::testing::Test {
 protected:
  kestrowan::testing::ScratchDir dir_{"engine_child_jobs"};
};

TEST_F(EngineChildJobsTest, EveryConversionRunsInAChildThatEndsWithItsJob) {
  ChildRig child(dir_.path(), serveCommand());
  const std::string data = base64Encode(testing::hwpxWith({"가정통신문 {{이름}}", "둘째 문단"}));

  const HwpConvertResult pdf = child.convert.ConvertHwp("통신문.hwpx", data, "pdf");
  ASSERT_TRUE(pdf.success) << pdf.error;
  EXPECT_EQ(base::base64Decode(pdf.data)->substr(0, 5), "%PDF-");
  EXPECT_EQ(childCount(), 1u) << "only the spare";
  const HwpConvertResult image = child.convert.ConvertHwp("통신문.hwpx", data, "image");
  ASSERT_TRUE(image.success) << image.error;
  EXPECT_EQ(base::base64Decode(image.data)->substr(1, 3), "PNG");
  const HwpTextResult text = child.convert.ConvertHwpToText("통신문.hwpx", data);
  EXPECT_EQ(text.text, "가정통신문 {{이름}}\r\n둘째 문단\r\n");
  const HwpPagesResult pages = child.pages.ConvertHwpToPages("통신문.hwpx", data);
  EXPECT_TRUE(pages.success) << pages.error;
  EXPECT_EQ(pages.pages.size(), 1u);
  EXPECT_EQ(childCount(), 1u) << "only the spare";

  // A fill keeps no child either; the next job makes its own.
  const fs::path tpl = dir_.path() / "서식.hwpx", out = dir_.path() / "결과.hwpx";
  testing::writeBytes(tpl, *base::base64Decode(data));
  HwpJobs jobs{child.rig.worker, child.sender};
  HwpFill fill{jobs, child.convert, child.pages, [](std::chrono::milliseconds) {}};
  EXPECT_TRUE(fill.FillHwpTemplateMulti(tpl.string(), {{"{{이름}}", "김하늘"}}, out.string()).success);
  EXPECT_EQ(testing::documentText(out), "가정통신문 김하늘\r\n둘째 문단\r\n");
  EXPECT_EQ(childCount(), 1u) << "only the spare";
  EXPECT_TRUE(fill.FillHwpTemplateMulti(tpl.string(), {{"{{이름}}", "박"}}, out.string()).success);
}

// A document whose parse would take gigabytes, under every count the engine keeps: the child's
// data limit stops it, each operation answers with the reason, the program itself stays small,
// and a small conversion right after works.
TEST_F(EngineChildJobsTest, AHostileShapeIsStoppedAtTheChildsLimitAndAnsweredAsTooLarge) {
  const std::string data = base64Encode(attributeShape());
  ChildRig child(dir_.path(), serveCommand());
  ASSERT_TRUE(child.convert.ConvertHwp("a.hwpx", base64Encode(testing::hwpxWith({"한 쪽"})), "pdf").success);
  const uint64_t floor = child.automation.lastPeakBytes();
  const kestrowan::testing::PeakMemory program;

  EXPECT_EQ(child.convert.ConvertHwp("공격.hwpx", data, "pdf").error, kTooLarge);
  // The child's data may grow by one document's budget; what it maps besides (fonts) is small.
  EXPECT_GT(child.automation.lastPeakBytes(), floor);
  EXPECT_LT(child.automation.lastPeakBytes(), floor + hwp::kDocumentBudgetBytes + (64u << 20));
  // (The page chain's first job is this very conversion; the stand-ins below follow it through.)
  // Without the parser the HWP text job is the extractor.
  EXPECT_EQ(child.markdown.ConvertToMarkdown("공격.hwpx", data).error, kTooLarge);
  // Past what the test holds itself (the document and its copies): the model never came here.
  EXPECT_LT(program.riseBytes(), int64_t{64} << 20);
  EXPECT_EQ(childCount(), 1u) << "only the spare";

  const HwpConvertResult small = child.convert.ConvertHwp("a.hwpx", base64Encode(testing::hwpxWith({"안녕"})), "pdf");
  EXPECT_TRUE(small.success) << small.error;

  // A school form of forty pages stays far inside the child's limit.
  std::string form;
  for (int page = 1; page <= 40; ++page) {
    form += "<hp:p pageBreak=\"1\"><hp:run><hp:t>" + std::to_string(page) + "쪽 학생 상담 기록</hp:t></hp:run></hp:p>";
    for (int line = 0; line < 30; ++line)
      form += "<hp:p><hp:run><hp:t>상담 내용 " + std::to_string(line) + ": 학생이 수업에 성실히 참여함</hp:t></hp:run></hp:p>";
  }
  const HwpConvertResult pdf = child.convert.ConvertHwp("상담.hwpx", base64Encode(hwpxOfSections({form})), "pdf");
  EXPECT_TRUE(pdf.success) << pdf.error;
  EXPECT_GT(pdf.size, 40 * 1000);
}

// The commands of the document scripts (the fields of a template, its Markdown) meet the same
// limit in their child: the answer names the reason, the status tells it to the caller.
TEST_F(EngineChildJobsTest, TheScriptsCommandsStopAtTheChildsLimitWithTheReason) {
  const fs::path hostile = dir_.path() / "공격.hwpx";
  testing::writeBytes(hostile, attributeShape());
  const auto run = [&](const char* command) {
    base::ProcessOptions options;
    options.argv = {KESTROWAN_ENGINE_CHILD, command, hostile.string()};
    return base::runProcess(options);
  };
  const base::ProcessResult fields = run("extract");
  EXPECT_EQ(fields.exit_code, 0);
  EXPECT_EQ(fields.out, "{\"success\":false,\"error\":\"문서가 너무 커서 열 수 없습니다\"}\n");
  EXPECT_EQ(run("markdown").exit_code, base::kChildTooLargeStatus);
}

// Stand-in children ending the ways a real one does at its limits: each job runs once (no
// retry, no fallback) and answers with the reason.
TEST_F(EngineChildJobsTest, AChildStoppedAtALimitIsAnsweredWithItsReasonOnce) {
  const fs::path starts = dir_.path() / "starts.txt";
  const std::string data = base64Encode(testing::hwpxWith({"본문"}));
  struct Case {
    const char* mode;
    std::chrono::seconds cpu;
  } cases[] = {{"allocate", std::chrono::seconds(120)}, {"crash", std::chrono::seconds(120)}, {"spin", std::chrono::seconds(1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ChildRig child(dir_.path(), {KESTROWAN_LIMIT_STAND_IN, c.mode, starts.string()}, c.cpu, false);
    const auto runs = [&] {
      std::ifstream in(starts);
      size_t n = 0;
      for (std::string line; std::getline(in, line);) ++n;
      fs::remove(starts);
      return n;
    };
    EXPECT_EQ(child.convert.ConvertHwp("a.hwpx", data, "pdf").error, kTooLarge);
    EXPECT_EQ(runs(), 1u);
    // Past the first job every child ends the same way; a second of CPU each is spared.
    if (std::string(c.mode) == "spin") continue;
    EXPECT_EQ(child.pages.ConvertHwpToPages("a.hwpx", data).error, kPagesTooLarge);
    EXPECT_EQ(runs(), 1u) << "the page chain fell back to another job";
    EXPECT_EQ(child.markdown.ConvertToMarkdown("a.hwpx", data).error, kTooLarge);
    EXPECT_EQ(runs(), 1u);
    const PdfConvertResult both = child.pages.ConvertToPdfAndImages("a.hwpx", data);
    EXPECT_EQ(both.error, kPagesTooLarge);
    EXPECT_EQ(runs(), 1u) << "the pages of a stopped document were asked for again";

    // The velmora upload of a chosen HWPX: nothing reaches the server.
    fakes::FakePeer server;
    core::AppState state;
    state.setApiBase(server.baseUrl());
    auto window = std::make_shared<testing::DialogWindow>();
    state.setCtx(window);
    base::HttpClient http;
    TransferHttpClient transfer_http{http};
    FileTransfer files{state, transfer_http};
    const fs::path chosen = dir_.path() / "계획.hwpx";
    testing::writeBytes(chosen, *base::base64Decode(data));
    window->scripted.queueAnswer({{chosen.string()}, ""});
    EXPECT_EQ(DocUpload(state, files, child.sender, dir_.path()).SelectAndUploadDoc().error,
              std::string("HWP 변환 실패: ") + kTooLarge);
    EXPECT_EQ(runs(), 1u);
    EXPECT_TRUE(server.requests().empty());
  }
}

// An engine child that cannot load the engine fails every job with the reason to reinstall.
TEST_F(EngineChildJobsTest, AnEngineThatDoesNotLoadSaysSo) {
  ChildRig child(dir_.path(), {"/bin/sh", "-c", "echo 'no module' >&2; exit 1"}, platform::kEngineJobCpuLimit, false);
  EXPECT_EQ(child.convert.ConvertHwp("a.hwpx", base64Encode(testing::hwpxWith({"본문"})), "pdf").error,
            std::string("HWP 파일 열기 실패 (") + platform::kDocumentEngineUnavailable + ")");
}

// A sender that gives up ends its job's child at once: the worker is free for the next job and no
// child is left running.
TEST_F(EngineChildJobsTest, ASenderThatGivesUpEndsItsChild) {
  const fs::path starts = dir_.path() / "starts.txt";
  ChildRig child(dir_.path(), {KESTROWAN_LIMIT_STAND_IN, "spin", starts.string()}, platform::kEngineJobCpuLimit, false);
  // The start-up's availability probe makes and drops an object before any job.
  ASSERT_TRUE(child.automation.create(hwp::kHwpxEngineProgId));
  testing::writeBytes(dir_.path() / "a.hwpx", testing::hwpxWith({"본문"}));
  HwpTask task;
  task.input_path = (dir_.path() / "a.hwpx").string();
  task.output_path = (dir_.path() / "a.pdf").string();
  task.output_type = "pdf";
  EXPECT_TRUE(child.sender.send(std::move(task), std::chrono::milliseconds(300)).timed_out);
  // The next job runs only once the given-up one has ended.
  const HwpSendResult next = child.sender.run([] { return std::string("다음 작업"); }, std::chrono::seconds(60));
  EXPECT_FALSE(next.timed_out);
  EXPECT_EQ(next.error, "다음 작업");
  EXPECT_EQ(childCount(), 0u);
  EXPECT_EQ(kestrowan::testing::readWholeFile(starts), "spin\n");
}

}  // namespace
}  // namespace kestrowan::documents
