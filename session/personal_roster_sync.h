#pragma once
// The personal account's copy of the roster on the sync server, shared by the teacher's PCs: each
// exchange joins this PC's state, with its changes since the last exchange, and the server's.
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
#include "session/roster_merge.h"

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

// Now in RFC 3339 with seconds and the local offset ("2026-03-02T08:30:00+09:00").
std::string localRfc3339Now();

class PersonalRosterSync {
 public:
  PersonalRosterSync(const core::SecureStore& secure, base::HttpClient& http, Endpoints& endpoints,
                     const PersonalProfileStore& profile,
                     std::chrono::milliseconds exchange = std::chrono::milliseconds(15000))
      : secure_(secure), http_(http), endpoints_(endpoints), profile_(profile), exchange_(exchange), pc_(newPcId()) {}

  // Bound. Reads the server's copy, joins this PC's state into it and writes the result here, then
  // sends it when the copy lacks some of it; a copy read back that differs is joined and sent again.
  PersonalSimpleResult PushPersonalSync();
  // Bound. Reads the server's copy and merges it into the local roster in one transaction (or
  // leaves it as it was); sends the result when it differs from the copy.
  PersonalSimpleResult PullPersonalSync();

  // Told when an exchange starts waiting for the one under way; tests wait on it. Set before use.
  void onWaitingTurn(std::function<void()> told) { waiting_turn_ = std::move(told); }

 private:
  // The server's copy, or the failure's text.
  struct Copy {
    std::optional<std::string> error;
    RosterState state;
    const char* empty_message = nullptr;  // set when the copy holds no students and no removals
    bool ids_made = false;  // some students came without an id: the copy must learn the ones made
  };
  // This PC's state joined with the copy and written here.
  struct Merged {
    std::optional<std::string> error;
    bool read_failed = false;  // this PC's roster could not be read
    RosterState result;
  };

  static std::string newPcId();
  Copy readCopy(const std::string& token);
  Merged mergeHere(const RosterState& server);
  // Read, join, write here, and send while the copy lacks what this PC holds.
  PersonalSimpleResult exchange(bool pushing);
  std::optional<std::string> send(const std::string& token, const RosterState& state);

  const core::SecureStore& secure_;
  base::HttpClient& http_;
  Endpoints& endpoints_;
  const PersonalProfileStore& profile_;
  const std::chrono::milliseconds exchange_;
  // Versions this PC makes carry it; random per run, so two PCs' edits never tie.
  const std::string pc_;
  std::mutex exchange_mu_;  // one exchange at a time, held across its requests
  std::function<void()> waiting_turn_;
};

}  // namespace kestrowan::session
