// A disk with no room left: every operation that fails to write says so in Korean after its own
// message, so the teacher knows to free some space rather than try again.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "base/base64.h"
#include "base/test_file_limit.h"
#include "core/test_profile.h"
#include "documents/dialog_window_test_support.h"
#include "documents/file_download.h"
#include "documents/save_file.h"
#include "documents/template_test_support.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFull = "(저장 공간이 부족하여 저장하지 못했습니다)";

class WriteFailureTest : public core::test_support::TempProfile {
 protected:
  WriteFailureTest() {
    state_.setApiBase(server_.baseUrl());
    state_.setAuthToken("tok");
    state_.setCtx(window_);
    fs::create_directories(root() / "engine");
  }

  fs::path templateFile(const std::string& name) {
    const fs::path path = root() / name;
    testing::writeBytes(path, testing::hwpxWith({"@이름", "{{내용}} 안내", "가정통신문 본문"}));
    return path;
  }
  void chooseSavePath(const fs::path& path) { window_->scripted.queueAnswer({{path.string()}, ""}); }

  fakes::FakePeer server_;
  core::AppState state_;
  std::shared_ptr<testing::DialogWindow> window_ = std::make_shared<testing::DialogWindow>();
  base::HttpClient http_;
  TransferHttpClient transfer_http_{http_};
  FileDownload downloads_{state_, transfer_http_, root()};
  FileSaver saver_{state_, root()};
  testing::EngineRig engine_{root() / "engine"};
};

TEST_F(WriteFailureTest, EveryFailedWriteNamesTheFullDisk) {
  const fs::path hwpx = templateFile("서식.hwpx");
  const std::string hwpx_base64 = base::base64Encode(kestrowan::testing::readWholeFile(hwpx));
  fakes::FakeReply pdf;
  pdf.status = 200;
  pdf.body = std::string(5000, 'p');
  server_.route("GET", "/api/core/files/f1", pdf);
  const std::string big = base::base64Encode(std::string(5000, 'b'));

  struct Case {
    const char* call;
    rlim_t room;  // bytes a file may grow to
    std::function<std::string()> run;
    std::string want;
  };
  const Case cases[] = {
      {"DownloadFile", 100, [&] { chooseSavePath(root() / "받은.pdf"); return downloads_.DownloadFile("f1", "받은.pdf").error; },
       std::string("파일 읽기 실패 ") + kFull},
      {"SaveFileBytes", 100, [&] { chooseSavePath(root() / "저장.xlsx"); return saver_.SaveFileBytes("저장.xlsx", big).error; },
       std::string("파일 저장 실패: File too large ") + kFull},
      {"SaveFileBytesSilently", 100, [&] { return saver_.SaveFileBytesSilently("서명.pdf", big).error; },
       std::string("파일 저장 실패: File too large ") + kFull},
      {"FillHwpTemplateMulti", 100,
       [&] { return engine_.fill.FillHwpTemplateMulti(hwpx.string(), {{"이름", "김하늘"}}, (root() / "결과.hwpx").string()).error; },
       std::string("저장 실패 ") + kFull},
      {"FillHwpTemplate", 100,
       [&] { return engine_.fill.FillHwpTemplate(hwpx.string(), "본문", (root() / "결과2.hwpx").string()).error; },
       std::string("결과 파일을 저장하지 못했습니다 ") + kFull},
      // The copy of the document cannot be written.
      {"ConvertHwpToPages", 100, [&] { return engine_.pages.ConvertHwpToPages("서식.hwpx", hwpx_base64).error; },
       std::string("페이지 이미지를 생성하지 못했습니다 ") + kFull},
      // The copy fits, the PDF and the page images do not.
      {"ConvertHwpToPages", 8000, [&] { return engine_.pages.ConvertHwpToPages("서식.hwpx", hwpx_base64).error; },
       std::string("페이지 이미지를 생성하지 못했습니다 ") + kFull},
      {"ConvertToPdfAndImages", 100, [&] { return engine_.pages.ConvertToPdfAndImages("서식.hwpx", hwpx_base64).error; },
       std::string("임시 파일 저장 실패 ") + kFull},
      {"ConvertToPdfAndImages", 8000, [&] { return engine_.pages.ConvertToPdfAndImages("서식.hwpx", hwpx_base64).error; },
       std::string("페이지 이미지를 생성하지 못했습니다 ") + kFull},
      // Office's PDF comes back, and the copy for rendering finds no room.
      {"ConvertToPdfAndImages", 8000, [&] { return engine_.pages.ConvertToPdfAndImages("안내.docx", base::base64Encode("PK word")).error; },
       std::string("페이지 이미지를 생성하지 못했습니다 ") + kFull},
  };
  // Office writes its PDF in a process of its own, which the room left to ours does not bind.
  engine_.office_converter.script = [](const fs::path&, const fs::path& output) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit ours = limit;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::ofstream(output, std::ios::binary) << "%PDF-1.4\n" << std::string(20000, ' ');
    ::setrlimit(RLIMIT_FSIZE, &ours);
    return platform::OfficeRun{};
  };
  ASSERT_LT(kestrowan::testing::readWholeFile(hwpx).size(), 8000u);
  for (const Case& c : cases) {
    std::string error;
    {
      base::test_support::ScopedFileSizeLimit no_room(c.room);
      error = c.run();
    }
    EXPECT_EQ(error, c.want) << c.call << " with room for " << c.room << " bytes";
  }
  // With room again the same calls succeed: the failures left nothing behind that stands in the way.
  EXPECT_TRUE(engine_.fill.FillHwpTemplateMulti(hwpx.string(), {{"이름", "김하늘"}}, (root() / "결과.hwpx").string()).success);
  EXPECT_TRUE(engine_.pages.ConvertHwpToPages("서식.hwpx", hwpx_base64).success);
}

}  // namespace
}  // namespace kestrowan::documents
