#include "documents/file_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/base64.h"
#include "core/test_profile.h"
#include "documents/dialog_window_test_support.h"
#include "tests/fakes/fake_peer.h"
#include "tests/fakes/peak_memory.h"
#include "tests/fakes/stream_server.h"

namespace kestrowan::documents {
namespace {

using fakes::FakePeer;
using fakes::FakeReply;
using testing::DialogWindow;

FakeReply reply(int status, std::string body, std::string type = "") {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  if (!type.empty()) r.content_type = std::move(type);
  return r;
}

class FileDownloadTest : public core::test_support::TempProfile {
 protected:
  FileDownloadTest() {
    state_.setApiBase(server_.baseUrl());
    state_.setAuthToken("tok-7");
    state_.setCtx(window_);
  }

  std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  FakePeer server_;
  core::AppState state_;
  std::shared_ptr<DialogWindow> window_ = std::make_shared<DialogWindow>();
  base::HttpClient http_;
  TransferHttpClient transfer_http_{http_};
  FileDownload downloads_{state_, transfer_http_, root()};
};

TEST(FileDownloadUrlTest, TheIdIsOnePathSegment) {
  struct Case {
    const char* id;
    const char* url;
  };
  for (const Case& c : {Case{"6f1c2a9e-0b7d-4a51-9f2e-1d3c4b5a6e7f", "http://s:5200/api/core/files/6f1c2a9e-0b7d-4a51-9f2e-1d3c4b5a6e7f"},
                        Case{"file_123.pdf", "http://s:5200/api/core/files/file_123.pdf"},
                        Case{"../users/me", "http://s:5200/api/core/files/..%2Fusers%2Fme"},
                        Case{"a?token=x#y", "http://s:5200/api/core/files/a%3Ftoken%3Dx%23y"},
                        Case{"..", "http://s:5200/api/core/files/%2E%2E"},
                        Case{"한글 id", "http://s:5200/api/core/files/%ED%95%9C%EA%B8%80%20id"}}) {
    EXPECT_EQ(fileDownloadUrl("http://s:5200", c.id), c.url) << c.id;
  }
}

// A file downloaded into the chosen path, and every way it can fail, as the page reads them.
TEST_F(FileDownloadTest, DownloadsAndTheirFailures) {
  const std::string pdf("%PDF-1.4\0\xff", 10);
  server_.route("GET", "/api/core/files/f1", reply(200, pdf, "application/pdf"));
  server_.route("GET", "/api/core/files/gone", reply(404, "not found"));
  const auto target = root() / "결재.pdf";

  window_->scripted.queueAnswer({{target.string()}, ""});
  DownloadFileResult saved = downloads_.DownloadFile("f1", "결재.pdf");
  EXPECT_EQ(base::dumpJson(base::Json(saved)), R"({"success":true,"file_path":")" + target.string() + R"("})");
  EXPECT_EQ(readFile(target), pdf);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].header("Authorization"), "Bearer tok-7");
  const auto shown = window_->scripted.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "파일 저장");
  EXPECT_EQ(shown[0].default_filename, "결재.pdf");
  EXPECT_EQ(shown[0].filters[0].pattern, "*.pdf");

  EXPECT_EQ(base::dumpJson(base::Json(downloads_.DownloadFile("f1", "결재.pdf"))), R"({"success":false})")
      << "a cancelled dialog is no error";
  EXPECT_EQ(downloads_.DownloadFile("gone", "x.pdf").error, "다운로드 실패 (404)");
  EXPECT_EQ(window_->scripted.shown().size(), 2u) << "a failed download opens no dialog";

  server_.stop();
  EXPECT_EQ(downloads_.DownloadFile("f1", "x.pdf").error, "서버에 연결할 수 없습니다");
}

// An id that would climb out of the file store stays inside it: the server sees one segment.
TEST_F(FileDownloadTest, AnIdWithSlashesReachesNoOtherPath) {
  server_.route("GET", "/api/users/me", reply(200, "secret profile"));
  server_.routePrefix("GET", "/api/core/files/", [](const fakes::RecordedRequest&) { return reply(404, ""); });
  EXPECT_EQ(downloads_.DownloadFile("../../users/me", "x").error, "다운로드 실패 (404)");
  EXPECT_EQ(downloads_.GetFileDataURL("../../users/me"), "");
  for (const auto& req : server_.requests()) EXPECT_EQ(req.target, "/api/core/files/..%2F..%2Fusers%2Fme");
  EXPECT_EQ(server_.count("GET", "/api/users/me"), 0u);
}

TEST_F(FileDownloadTest, DataUrlsCarryTheReplysTypeAndFailEmpty) {
  server_.route("GET", "/api/core/files/img", reply(200, std::string("\x89PNG\0", 5), "image/png"));
  server_.route("GET", "/api/core/files/denied", reply(403, "no"));
  EXPECT_EQ(downloads_.GetFileDataURL("img"), "data:image/png;base64," + base::base64Encode(std::string("\x89PNG\0", 5)));
  EXPECT_EQ(downloads_.GetFileDataURL("denied"), "");
  server_.stop();
  EXPECT_EQ(downloads_.GetFileDataURL("img"), "");
}

// Whatever the server sends, memory stays bounded: an endless body ends the fetch for the page at
// its bound, and a large file goes to disk as it arrives.
TEST_F(FileDownloadTest, HugeRepliesStayOutOfMemory) {
  constexpr int64_t kMiB = 1024 * 1024;
  {
    fakes::StreamServer endless(-1);
    state_.setApiBase(endless.baseUrl());
    const kestrowan::testing::PeakMemory peak;
    EXPECT_EQ(downloads_.GetFileDataURL("f"), "");
    EXPECT_LT(peak.riseBytes(), 256 * kMiB);
    EXPECT_LT(endless.sent(), 80 * kMiB) << "reading stops at the bound";
  }
  {
    fakes::StreamServer big(200 * kMiB);
    state_.setApiBase(big.baseUrl());
    const auto target = root() / "큰 파일.bin";
    window_->scripted.queueAnswer({{target.string()}, ""});
    const kestrowan::testing::PeakMemory peak;
    const DownloadFileResult saved = downloads_.DownloadFile("f", "큰 파일.bin");
    EXPECT_TRUE(saved.success) << saved.error;
    EXPECT_EQ(std::filesystem::file_size(target), static_cast<uintmax_t>(200 * kMiB));
    EXPECT_LT(peak.riseBytes(), 64 * kMiB);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0644));
  }
  // Only the saved file is left: the scratch copy of the body is gone.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(root())) left.push_back(e.path().filename().string());
  EXPECT_EQ(std::count(left.begin(), left.end(), "큰 파일.bin"), 1);
  for (const auto& name : left) EXPECT_EQ(name.find("download"), std::string::npos) << name;
}

// A reply cut short is no file: "파일 읽기 실패", no dialog, and the file already at the path kept.
TEST_F(FileDownloadTest, ACutReplyIsAReadFailure) {
  FakeReply cut;
  cut.content_type = "application/pdf";
  cut.chunks = {"%PDF-1.4 first half"};
  cut.cut_off = true;
  server_.route("GET", "/api/core/files/cut", cut);
  EXPECT_EQ(downloads_.DownloadFile("cut", "x.pdf").error, "파일 읽기 실패");
  // So is a file past the bound (2 GB; here 1 MB), read no further than the bound.
  fakes::StreamServer big(3 << 20);
  state_.setApiBase(big.baseUrl());
  FileDownload bounded(state_, transfer_http_, root(), 1 << 20);
  EXPECT_EQ(bounded.DownloadFile("big", "x.pdf").error, "파일 읽기 실패");
  EXPECT_TRUE(window_->scripted.shown().empty());
  state_.setApiBase(server_.baseUrl());

  // The same file whole, saved over an older copy, which is replaced only once the copy is whole.
  const auto target = root() / "x.pdf";
  std::ofstream(target) << "older copy";
  server_.route("GET", "/api/core/files/whole", reply(200, "%PDF-1.4 whole", "application/pdf"));
  window_->scripted.queueAnswer({{target.string()}, ""});
  EXPECT_TRUE(downloads_.DownloadFile("whole", "x.pdf").success);
  EXPECT_EQ(readFile(target), "%PDF-1.4 whole");
}

}  // namespace
}  // namespace kestrowan::documents
