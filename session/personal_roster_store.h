#pragma once
// What the personal roster exchange reads and writes in the secure store, inside the caller's
// transaction: this PC's roster and its state of the roster shared with the sync server.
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

// This PC's state of the shared roster as last merged, kept encrypted; nothing when there is none
// or it cannot be read. A copy kept by an earlier version (the bare array of students) reads as
// students without versions or removals.
std::optional<RosterState> readKeptState(core::Connection& c, const core::Crypto& crypto);
void writeKeptState(core::Connection& c, const core::Crypto& crypto, const RosterState& state);

}  // namespace kestrowan::session
