#pragma once
// The personal roster as two PCs and the sync server's copy share it: each student object by its
// id, compared in one canonical form, and the merge of this PC's roster with the server's copy
// against the copy both last agreed on.
#include <map>
#include <optional>
#include <string>

#include "base/json.h"

namespace kestrowan::session {

// id → the student object in canonical form: the keys `GetLocalStudents` delivers, sorted, with
// numbers as integers, `is_active` as yes/no and the phones and consent code trimmed.
using RosterById = std::map<std::string, base::Json>;

// The canonical form of a student object of the copy, read by the pull's rules; `id` replaces
// the object's own.
base::Json canonicalStudent(const base::Json& object, const std::string& id);

// "local_", the time in nanoseconds and a random part: ids made on two PCs never meet, and ids
// made within one run keep rising.
class LocalIds {
 public:
  std::string next();

 private:
  long long last_ = 0;
};

// The copy's `users` array by id, later objects winning over earlier ones of the same id; an
// object without a text id gets a new local id.
RosterById rosterFromUsers(const base::Json& users, LocalIds& ids);

// The `users` array of a roster, ordered by grade, class, number and id.
base::Json usersOf(const RosterById& roster);

// Per id: this PC's state where it differs from the agreed copy, else the server's; an edit
// beats a deletion. Without an agreed copy, the union (this PC's object where both hold one).
// A server copy without students removes nothing.
RosterById mergeRosters(const RosterById& here, const RosterById& server, const std::optional<RosterById>& agreed);

// Whether the copy read back after a send still holds what was sent: every sent object as sent,
// and none of the students the send left out of the agreed copy.
bool holdsSent(const RosterById& read_back, const RosterById& sent, const std::optional<RosterById>& agreed);

}  // namespace kestrowan::session
