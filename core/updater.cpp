/*
 * Finds a newer release, fetches its installer and starts it once the user agrees. A check waits,
 * claims the single run slot, judges the manifest, then leaves the delay and the download to a
 * background task that frees the slot at the end. The download goes to a partial file, is hashed
 * against the published checksum, and gets its final name only after a match. ApplyUpdate() later
 * hashes that file again before it writes and starts the script and quits. Failures of a check are
 * logged, while those of ApplyUpdate() are thrown as OpError.
 */
#include "core/updater.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "base/json.h"
#include "base/log.h"
#include "base/utf8_text.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "platform/private_dir.h"

namespace kestrowan::core {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartWait = 8s;
constexpr auto kManifestTimeout = 15s;
constexpr auto kDownloadTimeout = 300s;
constexpr auto kChecksumTimeout = 30s;
constexpr auto kDelayStep = 60s;
constexpr std::chrono::nanoseconds kMaxRegionDelay = 30min;

constexpr const char* kRegions[] = {"서울", "경기", "인천", "강원", "충북", "충남", "대전", "세종", "전북",
                                    "전남", "광주", "경북", "경남", "대구", "울산", "부산", "제주"};

const base::HttpHeaders& userAgentHeader() {
  static const base::HttpHeaders headers = {{"User-Agent", kUpdaterUserAgent}};
  return headers;
}

base::Json versionPayload(const std::string& version) { return base::Json(UpdateNotice{version}); }

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

struct Origin {
  std::string scheme;
  std::string host_port;
};

// Reduces an address to a form that can be compared directly: scheme and host in lower case, with
// a default port written out. Scheme "HTTP" and host "Example" without a port give "http" and
// "example:80", equal to the same host with port 80 spelled out.
std::optional<Origin> originOf(const std::string& address) {
  const size_t sep = address.find("://");
  if (sep == std::string::npos || sep == 0) return std::nullopt;
  Origin o{lowerAscii(address.substr(0, sep)), {}};
  const size_t start = sep + 3;
  const size_t end = address.find_first_of("/?#", start);
  o.host_port = lowerAscii(address.substr(start, end == std::string::npos ? std::string::npos : end - start));
  // Credentials in the address would let "https://good@evil" pass for another host.
  if (o.host_port.empty() || o.host_port.find('@') != std::string::npos) return std::nullopt;
  if (o.host_port.find(':') == std::string::npos) o.host_port += o.scheme == "https" ? ":443" : ":80";
  return o;
}

// The Unicode code points of valid UTF-8 text, summed.
uint64_t codePointSum(const std::string& text) {
  uint64_t sum = 0;
  const std::string valid = base::toValidUtf8(text);
  for (size_t i = 0; i < valid.size();) {
    const auto c = static_cast<unsigned char>(valid[i]);
    // The text is valid UTF-8 here, so the lead byte alone gives the length. For "서", bytes EC 84
    // 9C, it is 3: 0xC, shifted twice by 6 with 0x04 and 0x1C added, gives U+C11C.
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < valid.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    sum += cp;
    i += len;
  }
  return sum;
}

std::filesystem::path ownExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace

bool RealUpdaterClock::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mu_);
  // wait_for() returns the predicate, true when stopping, so the negation means the full time has
  // passed. With stopping_ already set it returns at once.
  return !cv_.wait_for(lock, duration, [this] { return stopping_; });
}

int64_t RealUpdaterClock::nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void RealUpdaterClock::stopWaiting() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
}

std::string formatDuration(std::chrono::nanoseconds d) {
  const long long total = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  const long long sub = (d - std::chrono::seconds(total)).count();
  std::string seconds = std::to_string(total % 60);
  // 1.5 s leaves 500000000 ns, printed as ".500000000" and trimmed to ".5". Trimming stops at a
  // digit because the remainder is not zero.
  if (sub != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%09lld", sub);
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    seconds += f;
  }
  if (total < 60) return seconds + "s";
  const long long minutes = total / 60;
  if (minutes < 60) return std::to_string(minutes) + "m" + seconds + "s";
  return std::to_string(minutes / 60) + "h" + std::to_string(minutes % 60) + "m" + seconds + "s";
}

Fetched<updateManifest> fetchUpdateManifest(base::HttpClient& http, const std::string& url,
                                            const std::string& userAgent) {
  const base::HttpResponse r = http.get(url, kManifestTimeout, {{"User-Agent", userAgent}});
  if (!r.ok()) return {std::nullopt, r.error};
  // CheckForUpdateWithDelay() searches the error text for "HTTP 503", "HTTP 404" and "NoSuchKey",
  // so the wording and the appended body here decide which log line it picks.
  if (r.status == 503) return {std::nullopt, "HTTP 503: " + r.body};
  if (r.status == 404) return {std::nullopt, "HTTP 404: " + r.body};
  if (r.status != 200) {
    return {std::nullopt, "manifest download failed (HTTP " + std::to_string(r.status) + "): " + r.body};
  }
  const auto parsed = base::parseJson(r.body);
  if (!parsed || !parsed->is_object()) return {std::nullopt, "manifest JSON 파싱 실패"};
  updateManifest m;
  for (auto [key, field] : {std::pair{"app", &m.app}, {"version", &m.version}, {"published_at", &m.published_at},
                            {"installer_url", &m.installer_url}, {"checksum_url", &m.checksum_url},
                            {"notes", &m.notes}}) {
    // An absent or null field stays empty, and the caller rejects the manifest if it is one it
    // needs. A value of another type fails the whole manifest.
    const auto it = parsed->find(key);
    if (it == parsed->end() || it->is_null()) continue;
    if (!it->is_string()) return {std::nullopt, std::string("manifest JSON 파싱 실패: ") + key};
    *field = it->get<std::string>();
  }
  return {m, {}};
}

Fetched<std::string> fetchExpectedChecksum(base::HttpClient& http, const std::string& url) {
  const base::HttpResponse r = http.get(url, kChecksumTimeout, userAgentHeader());
  if (!r.ok()) return {std::nullopt, r.error};
  if (r.status != 200) return {std::nullopt, "checksum 다운로드 실패 (HTTP " + std::to_string(r.status) + ")"};
  // Takes the first word, so "ab12  setup.exe" gives "ab12". A word that is no full digest fails
  // the comparison later.
  const size_t start = r.body.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string::npos) return {std::nullopt, "checksum 파일 형식이 올바르지 않습니다"};
  const size_t end = r.body.find_first_of(" \t\r\n\v\f", start);
  return {r.body.substr(start, end == std::string::npos ? std::string::npos : end - start), {}};
}

Fetched<std::string> computeSHA256(const std::filesystem::path& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  if (!in) return {std::nullopt, "open " + filePath.string() + ": no such file or directory"};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {std::nullopt, "sha256 초기화 실패"};
  std::array<char, 64 * 1024> buf{};
  while (in) {
    in.read(buf.data(), buf.size());
    // The last block is usually short: read() then sets the stream's failure bits, yet gcount()
    // still tells how many bytes came, and they must be hashed before the loop ends. 100000 bytes
    // arrive as 65536 and 34464.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return {std::nullopt, "read " + filePath.string() + ": 입출력 오류"};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return {hex, {}};
}

bool downloadAddressAllowed(const std::string& address, const std::string& manifest_url) {
  const auto target = originOf(address);
  if (!target) return false;
  // https may go to another host. Otherwise the origin must match: with the manifest on http port
  // 8080, a file on port 9090 of the same host is refused.
  if (target->scheme == "https") return true;
  const auto manifest = originOf(manifest_url);
  return manifest && target->scheme == manifest->scheme && target->host_port == manifest->host_port;
}

bool isOpenableAddress(const std::string& rawURL) {
  const size_t colon = rawURL.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = lowerAscii(rawURL.substr(0, colon));
  if (scheme == "mailto") return colon + 1 < rawURL.size();
  return (scheme == "http" || scheme == "https") && rawURL.compare(colon, 3, "://") == 0 && rawURL.size() > colon + 3;
}

Updater::Updater(UpdaterDeps deps) : deps_(std::move(deps)) {}

Updater::~Updater() {
  // The order matters: the tasks use this object, so they must end before its members go, and
  // without the cut waits a delayed download could hold the destructor for up to half an hour.
  deps_.clock.stopWaiting();
  tasks_.waitIdle();
}

void Updater::CheckForUpdate() { CheckForUpdateWithDelay(true); }

void Updater::startCheckForUpdate() {
  tasks_.start([this] { CheckForUpdate(); });
}

void Updater::endRun() {
  std::lock_guard lock(run_mu_);
  running_ = false;
}

void Updater::CheckForUpdateWithDelay(bool applyDelay) {
  // The slot is claimed after the wait, so several calls may wait side by side; one that then
  // finds it taken leaves without a word.
  if (!deps_.clock.sleepFor(kStartWait)) return;
  {
    std::lock_guard lock(run_mu_);
    if (running_) return;
    // From here on each way out has to lead to endRun(), or later checks would find the slot taken
    // and return.
    running_ = true;
  }
  const std::string manifest_url = deps_.update_url() + kManifestPath;
  const auto fetched = fetchUpdateManifest(deps_.http, manifest_url, kUpdaterUserAgent);
  if (!fetched.value) {
    const std::string& e = fetched.error;
    if (e.find("HTTP 503") != std::string::npos) {
      base::logLine("[Updater] 업데이트 서버가 비활성화되어 있습니다 (503). 업데이트 확인을 건너뜁니다.");
    } else if (e.find("NoSuchKey") != std::string::npos || e.find("HTTP 404") != std::string::npos) {
      base::logLine("[Updater] 아직 게시된 업데이트가 없습니다 (404). 업데이트 확인을 건너뜁니다.");
    } else {
      base::logf("[Updater] 업데이트 매니페스트 조회 실패: {}", e);
    }
    endRun();
    return;
  }
  const updateManifest& m = *fetched.value;
  // The version becomes part of the installer's and the script's file names, so it is checked
  // before a download starts, as are both addresses.
  if (m.version.empty() || m.installer_url.empty() || m.checksum_url.empty() || !isPlainVersion(m.version) ||
      !downloadAddressAllowed(m.installer_url, manifest_url) || !downloadAddressAllowed(m.checksum_url, manifest_url)) {
    base::logLine("[Updater] 업데이트 매니페스트 형식이 올바르지 않습니다.");
    endRun();
    return;
  }
  if (!semverIsNewer(m.version, kAppVersion)) {
    base::logf("[Updater] 최신 버전 사용 중: {}", kAppVersion);
    endRun();
    return;
  }
  base::logf("[Updater] 새 버전 발견: {} (현재: {})", m.version, kAppVersion);
  // m is copied into the task because fetched ends with this call. endRun() follows
  // performUpdateDownload(), so that method's early returns free the slot too.
  tasks_.start([this, m, applyDelay] {
    performUpdateDownload(m.installer_url, m.checksum_url, m.version, applyDelay);
    endRun();
  });
}

// Spreads downloads over maxDelay, which must be above zero. 17 regions make 18 slots: with 30
// minutes a slot is 100 s, so the first region waits 100 s and the last 1700 s. If a name holds
// two regions, the one earlier in the list wins. Other names use their code point sum: one ending
// in 7 gives 7 tenths, 21 minutes, again at the next check. Without a name the clock picks a
// point.
std::chrono::nanoseconds Updater::getDelayByRegion(std::chrono::nanoseconds maxDelay) {
  const std::string school = deps_.school_name ? deps_.school_name() : std::string();
  if (school.empty()) return std::chrono::nanoseconds(deps_.clock.nowNanos() % maxDelay.count());
  constexpr long long kSlots = std::size(kRegions) + 1;
  for (size_t i = 0; i < std::size(kRegions); ++i) {
    if (school.find(kRegions[i]) != std::string::npos) return maxDelay * static_cast<long long>(i + 1) / kSlots;
  }
  return maxDelay / 10 * static_cast<long long>(codePointSum(school) % 10);
}

std::optional<std::string> Updater::downloadFile(const std::string& url, const std::filesystem::path& filepath) {
  std::ofstream out;
  bool failed_write = false;
  int status = 0;
  base::HttpRequest request;
  request.url = url;
  request.headers = userAgentHeader();
  request.timeout = kDownloadTimeout;
  request.max_body = kMaxInstallerBytes;
  request.on_body = [&](std::string_view chunk) {
    // Opened with the first chunk, so a request that brings no body leaves no file.
    if (!out.is_open()) {
      out.open(filepath, std::ios::binary | std::ios::trunc);
      if (!out) {
        failed_write = true;
        return false;
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return static_cast<bool>(out);
  };
  const base::HttpResponse r = deps_.http.send(request);
  status = r.status;
  if (out.is_open()) out.close();
  if (failed_write) return "open " + filepath.string() + ": 파일을 만들 수 없습니다";
  if (!r.ok()) return r.error;
  if (status != 200) return "다운로드 서버 에러 (HTTP " + std::to_string(status) + ")";
  if (!std::filesystem::exists(filepath)) {
    // An empty body still makes the file.
    std::ofstream empty(filepath, std::ios::binary | std::ios::trunc);
    if (!empty) return "open " + filepath.string() + ": 파일을 만들 수 없습니다";
  }
  return std::nullopt;
}

std::optional<std::string> Updater::verifyDownloadedFile(const std::filesystem::path& filePath,
                                                         const std::string& checksumURL, std::string& digest) {
  const auto expected = fetchExpectedChecksum(deps_.http, checksumURL);
  if (!expected.value) return expected.error;
  const auto actual = computeSHA256(filePath);
  if (!actual.value) return actual.error;
  // The published digest may be in upper case, while computeSHA256() gives lower case. digest is
  // written on a match alone.
  if (lowerAscii(*expected.value) != *actual.value) {
    return "checksum mismatch: expected " + *expected.value + " got " + *actual.value;
  }
  digest = *actual.value;
  return std::nullopt;
}

void Updater::performUpdateDownload(const std::string& installerURL, const std::string& checksumURL,
                                    const std::string& version, bool applyDelay) {
  if (applyDelay) {
    const auto delay = getDelayByRegion(kMaxRegionDelay);
    base::logf("[Updater] 지역별 다운로드 대역폭 분산 지연 적용: {} 대기 중...", formatDuration(delay));
    std::chrono::nanoseconds waited{0};
    // A delay of 100 s is waited as 60 s and 40 s, with a log line after each. Rounding up keeps a
    // remainder below a millisecond from becoming a wait of zero.
    while (waited < delay) {
      const auto step = std::min<std::chrono::nanoseconds>(kDelayStep, delay - waited);
      if (!deps_.clock.sleepFor(std::chrono::ceil<std::chrono::milliseconds>(step))) return;
      waited += step;
      base::logf("[Updater] 다운로드 대기 중 ({}/{})...", formatDuration(waited), formatDuration(delay));
    }
  }
  deps_.events.emit(kUpdateDownloadingEvent, versionPayload(version));

  // A newer run must never leave the old record pointing at a file it is about to replace.
  deps_.state.setDownloadedInstaller("", "");
  auto dir_error = platform::ensurePrivateDir(deps_.download_dir.parent_path());
  if (!dir_error) dir_error = platform::ensurePrivateDir(deps_.download_dir);
  if (const auto& error = dir_error) {
    base::logf("[Updater] 다운로드 실패: {}", *error);
    return;
  }
  const std::string file_name = "kestrowan_derezor_setup_" + version + ".exe";
  const std::filesystem::path final_path = deps_.download_dir / file_name;
  // The random part keeps the name apart from earlier leftovers, and the same folder keeps the
  // rename within one file system.
  const std::filesystem::path partial_path = deps_.download_dir / (file_name + "." + base::newUuid() + ".part");

  base::logf("[Updater] 업데이트 파일 다운로드 중: {}", installerURL);
  if (const auto error = downloadFile(installerURL, partial_path)) {
    std::error_code ec;
    std::filesystem::remove(partial_path, ec);
    base::logf("[Updater] 다운로드 실패: {}", *error);
    return;
  }
  std::string verified;
  if (const auto error = verifyDownloadedFile(partial_path, checksumURL, verified)) {
    base::logf("[Updater] 무결성 검증 실패: {}", *error);
    std::error_code ec;
    std::filesystem::remove(partial_path, ec);
    return;
  }
  std::error_code ec;
  std::filesystem::rename(partial_path, final_path, ec);
  if (ec) {
    // ec has to be logged first, since remove() overwrites it.
    base::logf("[Updater] 다운로드 실패: {}", ec.message());
    std::filesystem::remove(partial_path, ec);
    return;
  }
  base::logf("[Updater] 다운로드 및 검증 완료. 프런트엔드 최종 동의 대기: {}", final_path.string());
  {
    // The digest is stored before the path is recorded, so ApplyUpdate() cannot see the new path
    // with the old digest.
    std::lock_guard lock(run_mu_);
    verified_digest_ = lowerAscii(verified);
  }
  deps_.state.setDownloadedInstaller(final_path.string(), version);
  deps_.events.emit(kUpdateReadyEvent, versionPayload(version));
}

void Updater::ApplyUpdate() {
  const auto [path, version] = deps_.state.downloadedInstaller();
  if (path.empty() || version.empty()) throw OpError(kNoDownloadedUpdate);
  std::string expected;
  {
    std::lock_guard lock(run_mu_);
    expected = verified_digest_;
  }
  // The file may have gone or been replaced since it was verified: never run anything else.
  const auto actual = computeSHA256(path);
  // expected is empty until a download of this object has been verified, so an installer recorded
  // otherwise is refused.
  if (!actual.value || expected.empty() || *actual.value != expected) throw OpError(kNoDownloadedUpdate);
  base::logf("[Updater] 업데이트 설치를 실행합니다 (버전: {}, 파일: {})", version, path);

  const std::filesystem::path script = deps_.download_dir / ("kestrowan_update_" + version + ".ps1");
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << deps_.installer.scriptText();
    // Closing first flushes the buffer, so the test of out also catches a late write error, and
    // the script is complete before it is started.
    out.close();
    if (!out) {
      const std::string error = "open " + script.string() + ": 파일을 쓸 수 없습니다";
      base::logf("[Updater] 스크립트 작성 실패: {}", error);
      throw OpError(error);
    }
    ::chmod(script.c_str(), 0644);
  }
  const std::string exe = ownExecutable().string();
  // A failure up to here throws before the restarting event and the quit, so the program goes on
  // running. exe is empty when its link cannot be read.
  if (const auto error = deps_.installer.startScript(script.string(), static_cast<int>(::getpid()), path, exe)) {
    base::logf("[Updater] 업데이터 스크립트 실행 실패: {}", *error);
    throw OpError(*error);
  }
  base::logLine("[Updater] 업데이터 스크립트가 시작되었습니다. 앱을 종료하고 업데이트를 진행합니다.");
  deps_.events.emit(kUpdateRestartingEvent, versionPayload(version));
  deps_.clock.sleepFor(1s);
  if (deps_.quit) deps_.quit();
}

void Updater::OpenExternalURL(const std::string& rawURL) {
  if (!isOpenableAddress(rawURL)) return;
  deps_.opener.open(rawURL);
}

}  // namespace kestrowan::core
