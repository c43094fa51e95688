/*
 * Tests uploading against a fake server and a scripted file dialog. The fixture points the
 * application state at both, so a test queues a dialog answer or writes a file, routes a reply,
 * calls FileTransfer and then checks the result together with the requests the server recorded.
 * The form's order and the size limit are tested directly, without a server.
 */
#include "documents/file_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/test_profile.h"
#include "documents/dialog_window_test_support.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::documents {
namespace {

using fakes::FakePeer;
using fakes::FakeReply;

FakeReply reply(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

using testing::DialogWindow;

// Members are initialised in the order they are declared, and the later ones refer to the earlier:
// transfer_http_ is built on http_, and files_ keeps references to state_ and transfer_http_. Keep
// files_ last.
class FileTransferTest : public core::test_support::TempProfile {
 protected:
  FileTransferTest() {
    state_.setApiBase(server_.baseUrl());
    state_.setAuthToken("tok-1");
    state_.setCtx(window_);
  }

  // Written in binary mode so the bytes reach the disk unchanged, line endings included, and
  // returned as a string, the form in which a dialog gives its paths.
  std::string writeFile(const std::string& name, const std::string& content) {
    const auto path = root() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Queues one dialog answer with an empty error, which SelectAndUploadFiles takes as a real
  // choice as long as `paths` is not empty.
  void choose(std::vector<std::string> paths) { window_->scripted.queueAnswer({std::move(paths), ""}); }

  FakePeer server_;
  core::AppState state_;
  std::shared_ptr<DialogWindow> window_ = std::make_shared<DialogWindow>();
  base::HttpClient http_;
  TransferHttpClient transfer_http_{http_};
  FileTransfer files_{state_, transfer_http_};
};

// Two chosen files go up one after the other with the form the school server expects; each
// result carries the server's record and the address under the base address.
TEST_F(FileTransferTest, ChosenFilesAreUploadedInOrderWithTheForm) {
  // Numbers the uploads as they arrive, so the ids f1 and f2 in the results prove that the files
  // went up in the order chosen.
  int next = 0;
  server_.route("POST", kUploadPath, [&](const fakes::RecordedRequest& req) {
    // Taking the first part relies on the file leading the form, as uploadFormParts builds it.
    const auto& part = req.files.front();
    // The url given here points elsewhere on purpose: since the reply has an id, the result must
    // carry the address built from that id instead.
    base::Json body = {{"id", "f" + std::to_string(++next)}, {"file_name", part.filename},
                       {"content_type", "image/png"}, {"size", part.content.size()}, {"url", "http://elsewhere/x"}};
    return reply(201, body.dump());
  });
  // The length is given because the content holds a zero byte, at which a plain C string would
  // end; all 10 bytes must arrive.
  const std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
  choose({writeFile("상담사진.png", binary), writeFile("notes.txt", "메모")});

  const base::Json results = files_.SelectAndUploadFiles();

  ASSERT_TRUE(results.is_array());
  ASSERT_EQ(results.size(), 2u);
  const std::string base = server_.baseUrl();
  // The whole record is compared as text, which also fixes the order of its fields and shows that
  // a success has no error field.
  EXPECT_EQ(base::dumpJson(results[0]),
            R"({"success":true,"id":"f1","file_name":"상담사진.png","content_type":"image/png","size":10,"url":")" +
                base + R"(/api/core/files/f1"})");
  EXPECT_EQ(results[1]["file_name"], "notes.txt");
  EXPECT_EQ(results[1]["url"], base + "/api/core/files/f2");

  const auto log = server_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok-1");
  ASSERT_EQ(log[0].files.size(), 3u);
  // Parts are told apart by name here, whatever their order; the order is checked in
  // UploadFormTest.
  for (const auto& part : log[0].files) {
    if (part.name == "file") {
      EXPECT_EQ(part.filename, "상담사진.png");
      EXPECT_EQ(part.content_type, "application/octet-stream");
      EXPECT_EQ(part.content, binary);
    } else if (part.name == "plugin_id") {
      EXPECT_EQ(part.content, "messenger");
    } else {
      EXPECT_EQ(part.name, "storage");
      EXPECT_EQ(part.content, "auto");
    }
  }
  EXPECT_EQ(log[1].files.size(), 3u);

  const auto shown = window_->scripted.shown();
  // One dialog serves both files.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "파일 선택");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].display_name, "모든 파일 (*.*)");
  EXPECT_EQ(shown[0].filters[0].pattern, "*.*");
}

// Checks the form without sending it, and that the content set by the caller survives the
// labelling.
TEST(UploadFormTest, PartsComeInTheServersOrder) {
  base::MultipartPart body;
  body.data = "x";
  const auto parts = uploadFormParts("a.pdf", body);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "a.pdf");
  EXPECT_EQ(parts[0].data, "x");
  EXPECT_EQ(parts[1].name, "plugin_id");
  EXPECT_EQ(parts[2].name, "storage");
}

// Every reply other than an accepted, readable one is a failed record with its message and
// nothing else.
TEST_F(FileTransferTest, ServerRepliesBecomeResults) {
  // `error` is the full message expected, empty for a success, and `url` is the address expected
  // in the result.
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string error;
    std::string url;
  };
  const std::string base = server_.baseUrl();
  const std::vector<Case> cases = {
      {"too large for the server", 413, "request entity too large", "업로드 실패 (413): request entity too large", ""},
      {"server error", 500, R"({"error":"storage offline"})", R"(업로드 실패 (500): {"error":"storage offline"})", ""},
      {"200 is not the accepted status", 200, R"({"id":"x"})", R"(업로드 실패 (200): {"id":"x"})", ""},
      {"accepted but not JSON", 201, "<html>ok</html>", "응답 파싱 실패", ""},
      {"accepted with an id of the wrong type", 201, R"({"id":5})", "응답 파싱 실패", ""},
      {"accepted without id keeps the server's address", 201, R"({"file_name":"a.txt","url":"https://cdn.example/a"})", "",
       "https://cdn.example/a"},
      {"accepted with an id", 201, R"({"id":"abc","size":3})", "", base + "/api/core/files/abc"},
  };
  const std::string path = writeFile("a.txt", "abc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same path is routed anew for each case, so the upload that follows must meet this case's
    // reply and not the one before.
    server_.route("POST", kUploadPath, reply(c.status, c.body));
    const base::Json r = files_.uploadFileToServer(path);
    EXPECT_EQ(base::jsonString(r, "error"), c.error);
    EXPECT_EQ(base::jsonString(r, "url"), c.url);
    // Success is expected exactly when the case names no error.
    EXPECT_EQ(r["success"], c.error.empty());
    if (!c.error.empty()) {
      // Comparing the full text shows that a failed record keeps its other fields empty or zero
      // and has no url, even where the reply body held an id.
      EXPECT_EQ(base::dumpJson(r), R"({"success":false,"id":"","file_name":"","content_type":"","size":0,"error":)" +
                                       base::Json(c.error).dump() + "}");
    }
  }
}

// Failures found before or instead of a reply: the file itself, its size, the server.
TEST_F(FileTransferTest, FailuresBeforeAReplyNameTheirCause) {
  const auto missing = (root() / "없는파일.txt").string();
  EXPECT_EQ(files_.uploadFileToServer(missing).error,
            "파일을 열 수 없습니다: open " + missing + ": no such file or directory");

  // A sparse file: its size is over the limit without a gigabyte being written.
  const auto big = root() / "big.mp4";
  // The file has to exist before resize_file can extend it.
  std::ofstream(big).close();
  std::filesystem::resize_file(big, kMaxUploadBytes + 1);
  EXPECT_EQ(files_.uploadFileToServer(big.string()).error, "허용 용량(1GB)을 초과했습니다. (파일 크기: 1024MB)");
  // Neither the missing file nor the oversized one got as far as a request.
  EXPECT_EQ(server_.requests().size(), 0u) << "a refused file is never sent";

  const std::string small = writeFile("a.txt", "abc");
  server_.stop();
  EXPECT_EQ(files_.uploadFileToServer(small).error, "서버에 연결할 수 없습니다");
  // The space makes the address invalid, so this fails without a reply, and is reported just like
  // a stopped server.
  state_.setApiBase("http://bad host:5200");
  EXPECT_EQ(files_.uploadFileToServer(small).error, "서버에 연결할 수 없습니다");
}

// Covers both sides of the limit and the rounding: 3 GB plus 5,000,000 bytes is about 3076.8 MB,
// shown as 3076MB.
TEST(UploadSizeTest, OneGigabyteIsTheLargestAccepted) {
  EXPECT_EQ(uploadSizeError(0), "");
  EXPECT_EQ(uploadSizeError(kMaxUploadBytes), "");
  EXPECT_EQ(uploadSizeError(kMaxUploadBytes + 1), "허용 용량(1GB)을 초과했습니다. (파일 크기: 1024MB)");
  EXPECT_EQ(uploadSizeError(3LL * kMaxUploadBytes + 5'000'000), "허용 용량(1GB)을 초과했습니다. (파일 크기: 3076MB)");
}

// One failed file neither stops the others nor fails the call; an empty token is still sent.
TEST_F(FileTransferTest, AFailedFileDoesNotStopTheOthers) {
  server_.route("POST", kUploadPath, reply(201, R"({"id":"ok"})"));
  state_.setAuthToken("");
  // The missing file comes first, so the second result shows that the loop went on after a
  // failure.
  choose({(root() / "gone.txt").string(), writeFile("b.txt", "b")});
  const base::Json results = files_.SelectAndUploadFiles();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NE(base::jsonString(results[0], "error"), "");
  EXPECT_EQ(base::jsonString(results[1], "error"), "");
  const auto log = server_.requests();
  // The missing file fails when it is opened, so only b.txt reaches the server.
  ASSERT_EQ(log.size(), 1u);
  // The header is sent as "Bearer " with nothing after it; white space at the end is not part of
  // an HTTP header value, so the server sees the bare word.
  EXPECT_EQ(log[0].header("Authorization"), "Bearer");
}

TEST_F(FileTransferTest, CancelledOrFailedDialogAnswersNullAndSendsNothing) {
  // No answer has been queued, which stands for a cancelled dialog.
  EXPECT_TRUE(files_.SelectAndUploadFiles().is_null()) << "cancelled";
  // A path comes along with the error to show that the error alone is enough to stop the upload.
  window_->scripted.queueAnswer({{"/tmp/x"}, "dialog unavailable"});
  EXPECT_TRUE(files_.SelectAndUploadFiles().is_null()) << "dialog failure";
  state_.setCtx(nullptr);
  EXPECT_TRUE(files_.SelectAndUploadFiles().is_null()) << "no window";
  // Checked once at the end, for all three cases together.
  EXPECT_EQ(server_.requests().size(), 0u);
}
}  // namespace
}  // namespace kestrowan::documents
