/*
 * Runs DocUpload from the dialog to the server: a scripted dialog supplies the path, a callback
 * plays the conversion on the worker, and a fake server records what arrives. The fixture points
 * the app state at that server, gives it a token and attaches the window. A test that converts
 * calls startWorker first, queues its dialog answers, and then compares the result with the
 * recorded requests. The last test calls FileTransfer directly, to hold bytes from the page to the
 * same form.
 */
#include "documents/doc_upload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/base64.h"
#include "documents/dialog_window_test_support.h"
#include "documents/hwp_test_rig.h"
#include "hwp/hwp_fake_automation.h"
#include "tests/fakes/fake_peer.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using fakes::FakePeer;
using fakes::FakeReply;

FakeReply reply(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

class DocUploadTest : public ::testing::Test {
 protected:
  DocUploadTest() {
    // DocUpload does not create its temp directory; the run with a missing one below ends in an
    // error.
    fs::create_directories(root_ / "tmp");
    state_.setApiBase(server_.baseUrl());
    state_.setAuthToken("tok");
    state_.setCtx(window_);
    // The reply is built from the received part, so its name and size are those that came over the
    // wire.
    server_.route("POST", kUploadPath, [](const fakes::RecordedRequest& req) {
      const auto& part = req.files.front();
      return reply(201, base::Json{{"id", "d1"}, {"file_name", part.filename}, {"size", part.content.size()}}.dump());
    });
  }
  // The text the callback returns is the conversion's error; an empty string means success.
  void startWorker(std::function<std::string(const HwpTask&)> conversion) { rig_.startWith(std::move(conversion)); }
  std::string writeFile(const std::string& name, const std::string& content) {
    const auto path = root_ / name;
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before the path is used.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  void choose(const std::string& path) { window_->scripted.queueAnswer({{path}, ""}); }
  // Conversion folders are made under tmp, so an empty tmp shows that they were removed.
  bool tempEmpty() const { return fs::is_empty(root_ / "tmp"); }

  // Members are built from top to bottom and the later ones take the earlier ones as arguments, so
  // their order matters: root_ needs scratch_, files_ needs state_ and transfer_http_, and sender_
  // needs the rig's queue.
  kestrowan::testing::ScratchDir scratch_{"doc_upload"};
  const fs::path& root_ = scratch_.path();
  FakePeer server_;
  core::AppState state_;
  std::shared_ptr<testing::DialogWindow> window_ = std::make_shared<testing::DialogWindow>();
  base::HttpClient http_;
  TransferHttpClient transfer_http_{http_};
  FileTransfer files_{state_, transfer_http_};
  hwp::FakeHwpAutomation automation_;
  testing::WorkerRig rig_{automation_};
  HwpTaskSender sender_{rig_.queue};
};

TEST(PdfUploadNameTest, TheExtensionInAnyCaseBecomesPdf) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The folder b.c has a dot of its own, yet only the last path element is changed.
  for (const Case& c : {Case{"/home/t/Plan.HWPX", "Plan.pdf"}, Case{"C:\\문서\\가정통신문.hwp", "가정통신문.pdf"},
                        Case{"/a/b.c/report.Hwp", "report.pdf"}, Case{"/a/noext", "noext.pdf"}}) {
    EXPECT_EQ(pdfUploadName(c.path), c.name) << c.path;
  }
}

// An HWPX chosen in the dialog is converted on the worker and arrives as a PDF named after it;
// the conversion's folder is gone afterwards.
TEST_F(DocUploadTest, AnHwpxGoesUpAsItsPdf) {
  std::vector<HwpTask> seen;
  startWorker([&](const HwpTask& t) {
    seen.push_back(t);
    // This text differs from the content of the chosen file, so the check on the upload can tell
    // the converted PDF from the HWPX.
    std::ofstream(t.output_path, std::ios::binary) << "%PDF-1.7 converted";
    return std::string();
  });
  choose(writeFile("Plan.HWPX", "PK hwpx"));
  DocUpload upload(state_, files_, sender_, root_ / "tmp");

  const UploadFileResult r = upload.SelectAndUploadDoc();

  EXPECT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.file_name, "Plan.pdf");
  EXPECT_EQ(r.url, server_.baseUrl() + "/api/core/files/d1");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].input_path, (root_ / "Plan.HWPX").string());
  EXPECT_EQ(seen[0].output_type, "pdf");
  // rfind from position 0 tests for a prefix: it gives 0 only when the name begins with it.
  EXPECT_EQ(fs::path(seen[0].output_path).parent_path().filename().string().rfind("velmora_upload_", 0), 0u);
  const auto log = server_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].files.front().filename, "Plan.pdf");
  EXPECT_EQ(log[0].files.front().content, "%PDF-1.7 converted");
  EXPECT_TRUE(tempEmpty());

  const auto shown = window_->scripted.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "전자문서/서명용 파일 선택");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].display_name, "문서 파일 (*.hwp, *.hwpx, *.pdf)");
  EXPECT_EQ(shown[0].filters[0].pattern, "*.hwp;*.hwpx;*.pdf");
}

// No conversion is set up here, since a PDF must not need the worker.
TEST_F(DocUploadTest, APdfGoesUpAsItLies) {
  choose(writeFile("서명본.pdf", "%PDF original"));
  DocUpload upload(state_, files_, sender_, root_ / "tmp");
  const UploadFileResult r = upload.SelectAndUploadDoc();
  EXPECT_TRUE(r.success) << r.error;
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].files.front().filename, "서명본.pdf");
  EXPECT_EQ(server_.requests()[0].files.front().content, "%PDF original");
}

// Nothing reaches the server when the dialog or the conversion gives up; no folder is left.
TEST_F(DocUploadTest, CancelledFailedAndLateConversionsSendNothing) {
  std::atomic<int> calls{0};
  startWorker([&](const HwpTask&) {
    // The second conversion sleeps 400 ms against a deadline of 150 ms and so times out; the first
    // fails at once with the text below.
    if (++calls == 2) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return std::string("문서를 열 수 없습니다");
  });
  DocUpload upload(state_, files_, sender_, root_ / "tmp", std::chrono::milliseconds(150));
  const std::string hwp = writeFile("a.hwp", "HWP");

  // Nothing is queued for this run, and the next one gets an error instead of a path; both end as
  // a cancelled choice.
  EXPECT_EQ(upload.SelectAndUploadDoc().error, "파일 선택이 취소되었습니다");
  window_->scripted.queueAnswer({{}, "portal unavailable"});
  EXPECT_EQ(upload.SelectAndUploadDoc().error, "파일 선택이 취소되었습니다");
  choose(hwp);
  EXPECT_EQ(upload.SelectAndUploadDoc().error, "HWP 변환 실패: 문서를 열 수 없습니다");
  choose(hwp);
  EXPECT_EQ(upload.SelectAndUploadDoc().error, "변환 시간 초과");
  // Checked straight after the run that timed out, so the folder must be gone by the time the
  // method returns.
  EXPECT_TRUE(tempEmpty());

  DocUpload no_temp(state_, files_, sender_, root_ / "missing");
  choose(hwp);
  EXPECT_EQ(no_temp.SelectAndUploadDoc().error, "임시 폴더 생성 실패");
  EXPECT_EQ(server_.requests().size(), 0u);
}

// Bytes from the page go up with the same form as a file from disk.
TEST_F(DocUploadTest, BytesFromThePageUseTheSameForm) {
  // The length 6 counts the four characters of %PDF and the two bytes after them, so the zero byte
  // is sent as well.
  const UploadFileResult r = files_.UploadFileFromBytes("결재본.pdf", base::base64Encode(std::string("%PDF\0\1", 6)));
  EXPECT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.file_name, "결재본.pdf");
  const auto log = server_.requests();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_EQ(log[0].files.size(), 3u);
  EXPECT_EQ(log[0].files[0].name, "file");
  EXPECT_EQ(log[0].files[0].filename, "결재본.pdf");
  EXPECT_EQ(log[0].files[0].content_type, "application/octet-stream");
  EXPECT_EQ(log[0].files[0].content, std::string("%PDF\0\1", 6));
  EXPECT_EQ(log[0].files[1].content, "messenger");
  EXPECT_EQ(log[0].files[2].content, "auto");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok");

  server_.route("POST", kUploadPath, reply(413, "too big"));
  EXPECT_EQ(files_.UploadFileFromBytes("a.pdf", "YQ==").error, "업로드 실패 (413): too big");
  // The route still answers 413 here, so the decoding message shows that bad base64 is refused
  // before a request is made.
  EXPECT_EQ(files_.UploadFileFromBytes("a.pdf", "not base64!").error, "데이터 디코딩 실패");
}

}  // namespace
}  // namespace kestrowan::documents
