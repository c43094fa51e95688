/*
 * Plays the account side of a sync server by registering handlers on a peer it is given. An
 * account moves from sign-up through verification to sign-in, which issues a token; the later
 * profile, push and pull requests find the account again through that token. Accounts, tokens and
 * pushed copies live in memory behind one mutex, which each handler takes because the peer may run
 * handlers concurrently.
 */
#include "tests/fakes/fake_personal_sync.h"

#include "base/json.h"

namespace kestrowan::fakes {
namespace {

FakeReply json(int status, const base::Json& body) {
  FakeReply r;
  r.status = status;
  r.body = base::dumpJson(body);
  return r;
}

FakeReply error(int status, const std::string& text) { return json(status, {{"error", text}}); }

// A body that does not parse, or is not an object, becomes an empty object, so its fields read as
// missing instead of throwing.
base::Json bodyOf(const RecordedRequest& req) {
  auto parsed = base::parseJson(req.body);
  return parsed && parsed->is_object() ? *parsed : base::Json::object();
}

// A missing key and a value that is not a string both give an empty string.
std::string text(const base::Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The handlers capture `this` and stay registered on the peer, so this object must outlive any
// request the peer may still serve.
FakePersonalSync::FakePersonalSync(FakePeer& peer) {
  peer.route("POST", "/api/personal/signup", [this](const RecordedRequest& req) {
    const base::Json body = bodyOf(req);
    std::lock_guard lock(mu_);
    const std::string email = text(body, "email");
    // A repeated sign-up leaves the stored password and verified state untouched.
    if (accounts_.count(email) != 0) return error(409, "이미 가입된 이메일입니다.");
    accounts_[email] = Account{text(body, "password"), text(body, "name")};
    return json(201, {{"message", "인증 코드를 보냈습니다."}});
  });
  peer.route("POST", "/api/personal/verify", [this](const RecordedRequest& req) {
    const base::Json body = bodyOf(req);
    std::lock_guard lock(mu_);
    const auto it = accounts_.find(text(body, "email"));
    if (it == accounts_.end() || text(body, "code") != kCode) return error(400, "인증 코드가 올바르지 않습니다.");
    it->second.verified = true;
    return signIn(it->first, it->second);
  });
  peer.route("POST", "/api/personal/login", [this](const RecordedRequest& req) {
    const base::Json body = bodyOf(req);
    std::lock_guard lock(mu_);
    const auto it = accounts_.find(text(body, "email"));
    // The password is checked before verification, so a wrong one on an unverified account gives
    // 401, not 403.
    if (it == accounts_.end() || it->second.password != text(body, "password")) {
      return error(401, "이메일 또는 비밀번호가 올바르지 않습니다.");
    }
    if (!it->second.verified) return json(403, {{"error", "이메일 인증이 필요합니다."}, {"needs_verification", true}});
    return signIn(it->first, it->second);
  });
  peer.route("GET", "/api/personal/me", [this](const RecordedRequest& req) {
    std::lock_guard lock(mu_);
    const auto token = tokens_.find(req.header("Authorization"));
    if (token == tokens_.end()) return error(401, "unauthorized");
    const Account& account = accounts_.at(token->second);
    return json(200, {{"email", token->second}, {"name", account.name}, {"grade", 3}, {"class_num", 2}});
  });
  peer.route("POST", "/api/personal/sync/push", [this](const RecordedRequest& req) {
    const base::Json body = bodyOf(req);
    std::lock_guard lock(mu_);
    Account* account = byToken(req);
    if (account == nullptr) return error(401, "unauthorized");
    // Each push replaces the account's whole copy, while `pushed_` keeps the earlier ones.
    account->data_json = text(body, "data_json");
    pushed_.push_back(account->data_json);
    return json(200, {{"ok", true}});
  });
  peer.route("GET", "/api/personal/sync/pull", [this](const RecordedRequest& req) {
    std::lock_guard lock(mu_);
    Account* account = byToken(req);
    if (account == nullptr) return error(401, "unauthorized");
    return json(200, {{"data_json", account->data_json}});
  });
}

FakeReply FakePersonalSync::signIn(const std::string& email, const Account& account) {
  // Tokens are not removed, so the map's size yields a fresh number: "tok-1", then "tok-2". The
  // caller must hold `mu_`.
  const std::string token = "tok-" + std::to_string(tokens_.size() + 1);
  // The key includes the "Bearer " scheme, so lookups can use the raw Authorization header.
  tokens_["Bearer " + token] = email;
  return json(200, {{"token", token}, {"email", email}, {"name", account.name}});
}

FakePersonalSync::Account* FakePersonalSync::byToken(const RecordedRequest& req) {
  const auto token = tokens_.find(req.header("Authorization"));
  // at() finds the account because tokens are issued only for stored accounts, which are never
  // erased. Use the pointer only while holding `mu_`.
  return token == tokens_.end() ? nullptr : &accounts_.at(token->second);
}

std::vector<std::string> FakePersonalSync::pushedCopies() const {
  std::lock_guard lock(mu_);
  return pushed_;
}

}  // namespace kestrowan::fakes
