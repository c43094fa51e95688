#include "core/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/returned_error.h"
#include "tests/fakes/fake_peer.h"
#include "tests/fakes/log_lines.h"

namespace kestrowan::core {
namespace {

using test_support::returnedError;
using namespace std::chrono_literals;
using fakes::FakeReply;
using fakes::replyWith;

// sha256("installer-bytes")
constexpr char kInstaller[] = "installer-bytes";
constexpr char kInstallerDigest[] = "204676736cea68d6411da9d3aa3fab0a5e70b023ba30cd560cfa9c8e7250f4df";

class FakeClock : public UpdaterClock {
 public:
  bool sleepFor(std::chrono::milliseconds d) override {
    std::lock_guard lock(mu_);
    sleeps_.push_back(d);
    return true;
  }
  int64_t nowNanos() override { return now_; }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard lock(mu_);
    return sleeps_;
  }
  int64_t now_ = 0;

 private:
  std::mutex mu_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

class Events : public EventSink {
 public:
  void emit(const std::string& name, const base::Json& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(name, payload);
  }
  std::vector<std::pair<std::string, base::Json>> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, base::Json>> events_;
};

class FakeInstaller : public platform::UpdateInstaller {
 public:
  std::string scriptText() const override { return "script-text"; }
  std::optional<std::string> startScript(const std::string& script, int pid, const std::string& installer,
                                         const std::string& exe) override {
    calls.push_back({script, std::to_string(pid), installer, exe});
    return error;
  }
  std::optional<std::string> error;
  std::vector<std::vector<std::string>> calls;
};

using LogMark = fakes::LogLines;

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : dir_(std::filesystem::temp_directory_path() / ("upd-" + base::newUuid())) {
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    download_dir_ = dir_ / "private";
  }
  ~UpdaterTest() override {
    updater_.reset();
    std::filesystem::remove_all(dir_);
  }

  Updater& updater() {
    if (!updater_) {
      updater_ = std::make_unique<Updater>(UpdaterDeps{state_, events_, http_, opener_, installer_, clock_,
                                                       [this] { return server_.baseUrl(); },
                                                       [this] { return school_; }, download_dir_,
                                                       [this] { ++quits_; }});
    }
    return *updater_;
  }

  void publish(const std::string& version, const std::string& installer, const std::string& checksum) {
    base::Json m = {{"app", "derezor"}, {"version", version}, {"published_at", "2026-12-01T00:00:00Z"},
                    {"installer_url", server_.baseUrl() + "/files/setup.exe"},
                    {"checksum_url", server_.baseUrl() + "/files/setup.exe.sha256"}, {"notes", ""}};
    server_.route("GET", kManifestPath, replyWith(200, base::dumpJson(m)));
    server_.route("GET", "/files/setup.exe", replyWith(200, installer, "application/octet-stream"));
    server_.route("GET", "/files/setup.exe.sha256", replyWith(200, checksum, "text/plain"));
  }

  void runCheck() {
    updater().CheckForUpdateWithDelay(false);
    updater().waitIdle();
  }

  std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (const auto& e : events_.events()) names.push_back(e.first);
    return names;
  }

  std::filesystem::path dir_;
  std::filesystem::path download_dir_;
  fakes::FakePeer server_;
  AppState state_;
  Events events_;
  base::HttpClient http_;
  platform::FakeOpener opener_;
  FakeInstaller installer_;
  FakeClock clock_;
  std::string school_;
  int quits_ = 0;
  LogMark log_;
  std::unique_ptr<Updater> updater_;
};

TEST(VersionCompareTest, ComparesMajorMinorPatchAsNumbers) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"v1.0.14", "v1.0.14", false}, {"1.0.14", "v1.0.14", false}, {"v1.0.15", "v1.0.14", true},
      {"1.1", "v1.0.14", true},      {"v1.0.9", "v1.0.14", false}, {"v2", "v1.9.99", true},
      {"v1.0.15-beta", "v1.0.14", false},  // the suffixed patch counts as 0
      {"v1.0.10", "v1.0.9", true},   {"", "v1.0.14", false},       {"vv1.0.15", "v1.0.14", false},
  };
  for (const auto& c : cases) EXPECT_EQ(semverIsNewer(c.candidate, c.current), c.newer) << c.candidate;
  EXPECT_EQ(parseSemver("1.2"), (std::array<long long, 3>{1, 2, 0}));
}

TEST(VersionCompareTest, OnlyPlainVersionsReachFileNames) {
  for (const char* ok : {"v1.0.15", "1.0.15", "v2", "10.20"}) EXPECT_TRUE(isPlainVersion(ok)) << ok;
  for (const char* bad : {"", "v", "v1.0.15/../x", "v1.0.15\"", "1.0.15-beta", "v1.2.3.4", "1..2", ".1", "1.",
                          " v1.0.15", "v1.0.15\\x", "V1.0.15"})
    EXPECT_FALSE(isPlainVersion(bad)) << bad;
}

TEST(UpdaterDurationTest, WritesDurationsCompactly) {
  EXPECT_EQ(formatDuration(100s), "1m40s");
  EXPECT_EQ(formatDuration(1700s), "28m20s");
  EXPECT_EQ(formatDuration(20s), "20s");
  EXPECT_EQ(formatDuration(0s), "0s");
  EXPECT_EQ(formatDuration(3600s), "1h0m0s");
  EXPECT_EQ(formatDuration(1500ms), "1.5s");
}

TEST(UpdaterAddressTest, DownloadsComeOverHttpsOrFromTheManifestsOwnServer) {
  const std::string manifest = "http://127.0.0.1:8080/api/update/derezor/latest";
  EXPECT_TRUE(downloadAddressAllowed("https://cdn.example.test/setup.exe", manifest));
  EXPECT_TRUE(downloadAddressAllowed("http://127.0.0.1:8080/files/setup.exe", manifest));
  EXPECT_FALSE(downloadAddressAllowed("http://127.0.0.1:8081/files/setup.exe", manifest));
  EXPECT_FALSE(downloadAddressAllowed("http://evil.test/setup.exe", manifest));
  EXPECT_FALSE(downloadAddressAllowed("http://127.0.0.1:8080@evil.test/setup.exe", manifest));
  EXPECT_FALSE(downloadAddressAllowed("file:///etc/passwd", manifest));
  EXPECT_FALSE(downloadAddressAllowed("setup.exe", manifest));
}

TEST_F(UpdaterTest, ManifestAnswersThatEndTheRunWithTheirLogLine) {
  const std::string none = "[Updater] 아직 게시된 업데이트가 없습니다 (404). 업데이트 확인을 건너뜁니다.";
  const std::string bad = "[Updater] 업데이트 매니페스트 형식이 올바르지 않습니다.";
  const std::string latest = "[Updater] 최신 버전 사용 중: v1.0.14";
  auto manifest = [this](const std::string& version, std::string installer, std::string checksum) {
    base::Json m = {{"version", version}, {"installer_url", installer}, {"checksum_url", checksum}};
    return base::dumpJson(m);
  };
  const std::string inst = server_.baseUrl() + "/files/setup.exe";
  const std::string sum = server_.baseUrl() + "/files/setup.exe.sha256";
  struct Case {
    int status;
    std::string body;
    std::string line;
  };
  const std::vector<Case> cases = {
      {404, "", none},
      {403, "<Error><Code>NoSuchKey</Code></Error>", none},
      {503, "maintenance", "[Updater] 업데이트 서버가 비활성화되어 있습니다 (503). 업데이트 확인을 건너뜁니다."},
      {500, "boom", "[Updater] 업데이트 매니페스트 조회 실패: manifest download failed (HTTP 500): boom"},
      {200, manifest("v1.0.14", inst, sum), latest},
      {200, manifest("1.0.14", inst, sum), latest},
      {200, manifest("v1.0.15/../../x", inst, sum), bad},
      {200, manifest("v1.0.15\"", inst, sum), bad},
      {200, manifest("v1.0.15-beta", inst, sum), bad},
      {200, manifest("v1.0.15", "", sum), bad},
      {200, manifest("v1.0.15", inst, ""), bad},
      {200, manifest("", inst, sum), bad},
      {200, manifest("v1.0.15", "http://127.0.0.2:1/setup.exe", sum), bad},
      {200, manifest("v1.0.15", inst, "http://127.0.0.2:1/setup.exe.sha256"), bad},
  };
  for (const auto& c : cases) {
    LogMark mark;
    server_.route("GET", kManifestPath, replyWith(c.status, c.body));
    runCheck();
    EXPECT_TRUE(mark.has(c.line)) << c.status << " " << c.body;
  }
  EXPECT_EQ(server_.count("GET", "/files/setup.exe"), 0u);
  EXPECT_TRUE(events_.events().empty());
  const auto req = server_.requests().front();
  EXPECT_EQ(req.header("User-Agent"), "kestrowan-orvalen/v1.0.14");
}

TEST_F(UpdaterTest, NewerVersionIsDownloadedVerifiedAndAnnounced) {
  std::string upper = kInstallerDigest;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  publish("v1.0.15", kInstaller, upper + "  kestrowan_derezor_setup_v1.0.15.exe\n");
  runCheck();

  const auto [path, version] = state_.downloadedInstaller();
  EXPECT_EQ(version, "v1.0.15");
  EXPECT_EQ(std::filesystem::path(path), download_dir_ / "kestrowan_derezor_setup_v1.0.15.exe");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kInstaller);
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"update:downloading", "update:ready"}));
  EXPECT_EQ(events_.events().back().second, (base::Json{{"version", "v1.0.15"}}));
  EXPECT_TRUE(log_.has("[Updater] 새 버전 발견: v1.0.15 (현재: v1.0.14)"));
  EXPECT_TRUE(log_.has("[Updater] 다운로드 및 검증 완료. 프런트엔드 최종 동의 대기: " + path));
  // Only the verified installer is left in the private folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(download_dir_), {}), 1);
  EXPECT_EQ(std::filesystem::status(download_dir_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(UpdaterTest, TamperedInstallerIsRefusedAndRemoved) {
  publish("v1.0.15", "tampered-bytes", std::string(kInstallerDigest) + "\n");
  runCheck();
  EXPECT_EQ(state_.downloadedInstaller(), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"update:downloading"}));
  bool logged = false;
  for (const auto& l : log_.lines())
    logged |= l.rfind(std::string("[Updater] 무결성 검증 실패: checksum mismatch: expected ") + kInstallerDigest + " got ",
                      0) == 0;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(std::filesystem::is_empty(download_dir_));
  EXPECT_THROW(updater().ApplyUpdate(), OpError);
}

TEST_F(UpdaterTest, DownloadAndChecksumFailuresEndTheRun) {
  struct Case {
    FakeReply installer;
    FakeReply checksum;
    std::string line;
  };
  const std::vector<Case> cases = {
      {replyWith(404, "gone"), replyWith(200, kInstallerDigest), "[Updater] 다운로드 실패: 다운로드 서버 에러 (HTTP 404)"},
      {replyWith(200, kInstaller), replyWith(500, ""), "[Updater] 무결성 검증 실패: checksum 다운로드 실패 (HTTP 500)"},
      {replyWith(200, kInstaller), replyWith(200, " \n\t"), "[Updater] 무결성 검증 실패: checksum 파일 형식이 올바르지 않습니다"},
  };
  for (const auto& c : cases) {
    LogMark mark;
    publish("v1.0.15", "", "");
    server_.route("GET", "/files/setup.exe", c.installer);
    server_.route("GET", "/files/setup.exe.sha256", c.checksum);
    runCheck();
    EXPECT_TRUE(mark.has(c.line)) << c.line;
    EXPECT_TRUE(state_.downloadedInstaller().first.empty());
    EXPECT_TRUE(std::filesystem::is_empty(download_dir_)) << c.line;
  }
}

TEST_F(UpdaterTest, ALaterFailedRunForgetsTheEarlierDownloadAndTheInstallerIsCheckedAgainBeforeItRuns) {
  publish("v1.0.15", kInstaller, kInstallerDigest);
  runCheck();
  ASSERT_FALSE(state_.downloadedInstaller().first.empty());
  const std::string first_path = state_.downloadedInstaller().first;

  // The same version again, now served tampered: the recorded update must not survive it.
  server_.route("GET", "/files/setup.exe", replyWith(200, "partial"));
  runCheck();
  EXPECT_TRUE(state_.downloadedInstaller().first.empty());
  EXPECT_EQ(returnedError([&] { updater().ApplyUpdate(); }), kNoDownloadedUpdate);

  // A verified download whose file is changed afterwards is not run either.
  server_.route("GET", "/files/setup.exe", replyWith(200, kInstaller));
  runCheck();
  ASSERT_EQ(state_.downloadedInstaller().first, first_path);
  std::ofstream(first_path, std::ios::binary | std::ios::trunc) << "swapped";
  EXPECT_THROW(updater().ApplyUpdate(), OpError);
  EXPECT_TRUE(installer_.calls.empty());
}

TEST_F(UpdaterTest, OnlyOneRunIsActiveAtATime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server_.route("GET", kManifestPath, [released](const fakes::RecordedRequest&) {
    released.wait();
    return replyWith(404, "");
  });
  std::thread first([this] { updater().CheckForUpdateWithDelay(false); });
  ASSERT_TRUE(server_.waitForRequests(1, 10s));
  updater().CheckForUpdateWithDelay(false);  // ends at once: the first run is still checking
  release.set_value();
  first.join();
  EXPECT_EQ(server_.count("GET", kManifestPath), 1u);
  // Once the first has ended, a new run may start.
  runCheck();
  EXPECT_EQ(server_.count("GET", kManifestPath), 2u);
  for (const auto& s : clock_.sleeps()) EXPECT_EQ(s, 8s);
}

TEST_F(UpdaterTest, RegionalDelayFollowsTheSchoolName) {
  struct Case {
    std::string school;
    std::chrono::seconds delay;
  };
  const std::vector<Case> cases = {{"경기광주초", 200s}, {"서울대도초등학교", 100s}, {"제주중앙중", 1700s},
                                   {"가나초등학교", 720s}, {"광주일고", 1100s}};
  for (const auto& c : cases) {
    school_ = c.school;
    EXPECT_EQ(updater().getDelayByRegion(30min), c.delay) << c.school;
  }
  school_.clear();
  clock_.now_ = std::chrono::nanoseconds(30min).count() * 3 + 12345;
  EXPECT_EQ(updater().getDelayByRegion(30min), std::chrono::nanoseconds(12345));
}

TEST_F(UpdaterTest, DelayIsWaitedInStepsOfAMinuteAtMost) {
  school_ = "제주중앙중";
  publish("v1.0.15", kInstaller, kInstallerDigest);
  updater().CheckForUpdateWithDelay(true);
  updater().waitIdle();
  auto sleeps = clock_.sleeps();
  ASSERT_EQ(sleeps.size(), 1u + 29u);
  EXPECT_EQ(sleeps.front(), 8s);
  for (size_t i = 1; i <= 28; ++i) EXPECT_EQ(sleeps[i], 60s);
  EXPECT_EQ(sleeps.back(), 20s);
  EXPECT_TRUE(log_.has("[Updater] 지역별 다운로드 대역폭 분산 지연 적용: 28m20s 대기 중..."));
  EXPECT_TRUE(log_.has("[Updater] 다운로드 대기 중 (1m0s/28m20s)..."));
  EXPECT_TRUE(log_.has("[Updater] 다운로드 대기 중 (28m20s/28m20s)..."));
  EXPECT_EQ(eventNames().back(), "update:ready");
}

TEST_F(UpdaterTest, ApplyUpdateHandsOverToTheScriptOrReportsWhyNot) {
  EXPECT_EQ(returnedError([&] { updater().ApplyUpdate(); }), kNoDownloadedUpdate);

  publish("v1.0.15", kInstaller, kInstallerDigest);
  runCheck();
  const std::string installer_path = state_.downloadedInstaller().first;

  installer_.error = "exec: \"powershell.exe\": executable file not found in $PATH";
  EXPECT_EQ(returnedError([&] { updater().ApplyUpdate(); }), *installer_.error);
  EXPECT_TRUE(log_.has("[Updater] 업데이터 스크립트 실행 실패: " + *installer_.error));
  EXPECT_EQ(eventNames().back(), "update:ready");
  EXPECT_EQ(quits_, 0);

  installer_.error.reset();
  updater().ApplyUpdate();
  const auto script = download_dir_ / "kestrowan_update_v1.0.15.ps1";
  ASSERT_EQ(installer_.calls.size(), 2u);
  EXPECT_EQ(installer_.calls.back()[0], script.string());
  EXPECT_EQ(installer_.calls.back()[1], std::to_string(::getpid()));
  EXPECT_EQ(installer_.calls.back()[2], installer_path);
  EXPECT_FALSE(installer_.calls.back()[3].empty());
  std::ifstream in(script);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "script-text");
  struct stat st {};
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(eventNames().back(), "update:restarting");
  EXPECT_EQ(clock_.sleeps().back(), 1s);
  EXPECT_EQ(quits_, 1);
}

TEST_F(UpdaterTest, OpenExternalURLOpensOnlyWebAndMailAddresses) {
  const std::string with_amp = "https://neis.example.test/page?a=1&b=2";
  for (const std::string& url : {with_amp, std::string("http://x.test"), std::string("mailto:t@school.test")})
    updater().OpenExternalURL(url);
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "C:\\evil.exe", "", "https://",
                                "/usr/bin/xterm", "smb://share/x"})
    updater().OpenExternalURL(url);
  EXPECT_EQ(opener_.opened(),
            (std::vector<std::string>{with_amp, "http://x.test", "mailto:t@school.test"}));
}

}  // namespace
}  // namespace kestrowan::core
