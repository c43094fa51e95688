#pragma once
// The personal account's copy of the roster on the sync server: the push sends the whole local
// roster, the pull replaces the whole local roster with the copy.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/http_client.h"
#include "core/secure_store.h"
#include "session/endpoints.h"
#include "session/personal_account.h"
#include "session/personal_profile.h"

namespace kestrowan::session {

inline constexpr char kRosterReadFailed[] = "학생 데이터를 읽는 중 오류가 발생했습니다.";
inline constexpr char kPayloadFailed[] = "페이로드 생성 오류";
inline constexpr char kPushDone[] = "동기화 성공";
inline constexpr char kPushFailed[] = "동기화 실패";
inline constexpr char kPullFailed[] = "동기화 데이터를 불러오는 데 실패했습니다.";
inline constexpr char kPullUnreadable[] = "데이터 파싱 실패";
inline constexpr char kPullNoData[] = "불러올 동기화 데이터가 없습니다.";
inline constexpr char kPullBadShape[] = "동기화 데이터 형식이 올바르지 않습니다.";
inline constexpr char kPullNoStudents[] = "동기화된 학생 정보가 비어있습니다.";
inline constexpr char kPullNoStore[] = "로컬 DB가 연결되지 않았습니다.";
inline constexpr char kPullDone[] = "학생 데이터 복구 성공";

// The whole roster as the roster listing gives it (a JSON array text), or nothing when it
// cannot be read.
using RosterListing = std::function<std::optional<std::string>()>;

// Now in RFC 3339 with seconds and the local offset ("2026-03-02T08:30:00+09:00").
std::string localRfc3339Now();

class PersonalRosterSync {
 public:
  PersonalRosterSync(const core::SecureStore& secure, base::HttpClient& http, Endpoints& endpoints,
                     const PersonalProfileStore& profile, RosterListing roster,
                     std::chrono::milliseconds exchange = std::chrono::milliseconds(15000))
      : secure_(secure),
        http_(http),
        endpoints_(endpoints),
        profile_(profile),
        roster_(std::move(roster)),
        exchange_(exchange) {}

  // Bound. One push at a time, the roster read when its turn comes, so that pushes after quick
  // successive edits reach the server in the order of the edits.
  PersonalSimpleResult PushPersonalSync();
  // Bound. Replaces the local roster in one transaction, or leaves it as it was.
  PersonalSimpleResult PullPersonalSync();

 private:
  std::optional<std::string> replaceRoster(const base::Json& users);

  const core::SecureStore& secure_;
  base::HttpClient& http_;
  Endpoints& endpoints_;
  const PersonalProfileStore& profile_;
  const RosterListing roster_;
  const std::chrono::milliseconds exchange_;
  std::mutex push_mu_;  // held across the request
};

}  // namespace kestrowan::session
