#pragma once
// The mark of whose records a store holds, and the settings that let an account in: what a copy
// of the store must never carry over to another account.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrowan::core {

class Connection;

// The settings key of the owner's aliases: a JSON array of opaque texts (hashes, never clear
// identifiers). It lives in the store, so the backup copy carries it too.
inline constexpr char kLocalDataOwnerKey[] = "local_data_owner";

// The settings that sign an account in or hold what it signs in with: the personal profile (with
// the local password's hash), the personal session and the remembered password of each mode.
// Named here once for the session's readers and writers and for what keeps them from another
// account.
inline constexpr char kPersonalProfileKey[] = "personal_profile";
inline constexpr char kPersonalSessionKey[] = "personal_session";
inline constexpr char kRememberedPasswordSchoolKey[] = "remembered_password_school";
inline constexpr char kRememberedPasswordPersonalKey[] = "remembered_password_personal";
inline constexpr std::array<std::string_view, 4> kSignInSettingKeys = {
    kPersonalProfileKey, kPersonalSessionKey, kRememberedPasswordSchoolKey, kRememberedPasswordPersonalKey};
// The personal roster as this PC and the sync server last agreed on it (encrypted): part of the
// account's records, wiped with them.
inline constexpr char kPersonalRosterCopyKey[] = "personal_roster_copy";
// The remembered passwords alone.
inline constexpr std::array<std::string_view, 2> kRememberedPasswordKeys = {kRememberedPasswordSchoolKey,
                                                                            kRememberedPasswordPersonalKey};

// The aliases of a stored mark; empty for anything that is no JSON array of texts.
std::vector<std::string> parseOwnerAliases(const std::string& text);
bool shareAnAlias(const std::vector<std::string>& a, const std::vector<std::string>& b);
// The mark stored in the database; empty when there is none or it cannot be read.
std::vector<std::string> readOwnerMark(Connection& db);

}  // namespace kestrowan::core
