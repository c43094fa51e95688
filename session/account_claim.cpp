/*
 * Turns the identity behind a sign-in into hashed aliases and claims the local records under them.
 * School and personal sign-ins build their alias lists differently, but both end in claim, which
 * holds back the queue's replay while the owner changes. Aliases are compared as hashes, so an
 * identifier must be normalised in the same way each time.
 */
#include "session/account_claim.h"

#include <algorithm>

#include "base/utf8_text.h"
#include "session/password_hash.h"
#include "session/text_case.h"

namespace kestrowan::session {
namespace {

std::string normalizedIdentifier(const std::string& identifier) {
  const std::string trimmed = base::trimSpace(identifier);
  if (trimmed.find('@') != std::string::npos) return lowerText(trimmed);
  // "010-1234-5678" and "01012345678" are one phone number.
  std::string digits;
  for (const char c : trimmed) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Text without digits is kept as typed apart from the trimming; empty input stays empty and
  // gives no alias.
  return digits.empty() ? trimmed : digits;
}

}  // namespace

std::vector<std::string> schoolAccountAliases(const LoginResult& result, const std::string& identifier) {
  std::vector<std::string> aliases;
  // The leading label keeps the kinds of alias apart, so equal text in two kinds is hashed from
  // different input.
  if (!result.user_id.empty()) aliases.push_back(hashDeterministic("school-user\n" + result.school_name + "\n" + result.user_id));
  const std::string login = normalizedIdentifier(identifier);
  if (!login.empty()) aliases.push_back(hashDeterministic("school-login\n" + login));
  return aliases;
}

std::vector<std::string> personalAccountAliases(const std::string& login_id) {
  const std::string login = lowerText(base::trimSpace(login_id));
  if (login.empty()) return {};
  return {hashDeterministic("personal\n" + login)};
}

void AccountClaim::claim(const std::vector<std::string>& aliases, bool school_sign_in) {
  // A replay that read the earlier account's requests before they were removed would send them
  // with the token installed next.
  const auto replay_hold = queue_.holdReplay();
  // replay_hold lives until this call has returned.
  owner_.claimForAccount(aliases, school_sign_in);
}

void AccountClaim::claimSchoolAccount(const LoginResult& result, const std::string& identifier) {
  claim(schoolAccountAliases(result, identifier), true);
}

void AccountClaim::claimSchoolAccountFromPersonal(const LoginResult& result, const std::string& identifier,
                                                  const std::string& personal_login_id) {
  std::vector<std::string> aliases = schoolAccountAliases(result, identifier);
  const auto owner = owner_.ownerAliases();
  for (const auto& alias : personalAccountAliases(personal_login_id)) {
    // The personal alias goes along only if it already owns the store; otherwise the claim rests
    // on the school aliases alone.
    if (std::find(owner.begin(), owner.end(), alias) != owner.end()) aliases.push_back(alias);
  }
  claim(aliases, true);
}

void AccountClaim::claimPersonalAccount(const std::string& login_id, const std::string& stored_login_id) {
  const auto aliases = personalAccountAliases(login_id);
  if (aliases.empty()) return;
  const auto earlier = personalAccountAliases(stored_login_id);
  // With no owner recorded, a profile kept for A and a sign-in by B, A is claimed first, so B's
  // claim meets a store that has an owner.
  if (!earlier.empty() && earlier != aliases && owner_.ownerAliases().empty()) claim(earlier);
  claim(aliases);
}

}  // namespace kestrowan::session
