#pragma once
// What the personal roster exchange reads and writes in the secure store, inside the caller's
// transaction: this PC's roster and the copy this PC and the sync server last agreed on.
#include <optional>

#include "core/crypto.h"
#include "core/store.h"
#include "session/roster_merge.h"

namespace kestrowan::session {

// Every row of local_students, phones and consent codes in clear. Throws on a failed read.
RosterById readLocalRoster(core::Connection& c, const core::Crypto& crypto);

// Writes what differs between `from` (as read) and `to`: rows added or changed are written,
// rows gone are deleted; other columns of a kept row stay. Throws on a failure.
void applyRoster(core::Connection& c, const core::Crypto& crypto, const RosterById& from, const RosterById& to);

// The agreed copy, kept encrypted; nothing when there is none or it cannot be read.
std::optional<RosterById> readAgreedCopy(core::Connection& c, const core::Crypto& crypto);
void writeAgreedCopy(core::Connection& c, const core::Crypto& crypto, const RosterById& copy);

}  // namespace kestrowan::session
