#pragma once
// The personal roster as two PCs and the sync server's copy share it: each student object by its
// id, compared in one canonical form, and the merge of this PC's roster with the server's copy
// as a state whose merge is a join.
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

// A student's version: its generation (one more each time the student is put back after a
// removal), a logical clock (one more than the largest this PC had seen for the student) and the
// PC that made it, which breaks a tie between two PCs' edits.
struct StudentVersion {
  long long gen = 0;
  long long clock = 0;
  std::string by;
  auto operator<=>(const StudentVersion&) const = default;
};

// A student's removal: when (shown, never compared) and the generation it took away.
struct Removal {
  std::string at;
  long long gen = 0;
  bool operator==(const Removal&) const = default;
};

// The roster as the PCs and the sync server's copy share it: per id either the live student with
// its version or its removal. A removal takes away every edit of its generation, whichever came
// first; only a student put back after it was known (a newer generation) outlives it.
struct RosterState {
  RosterById users;
  std::map<std::string, StudentVersion> versions;  // live ids only; none means {0, 0, ""}
  std::map<std::string, Removal> removed;
  bool operator==(const RosterState&) const = default;
};

// The join of two states, per id: the newer generation; within one, a removal over the student,
// else the larger version (then the larger canonical text); of two removals the earlier time.
// Order, repetition and grouping of joins do not change the result.
RosterState joinRosters(const RosterState& a, const RosterState& b);

// `kept`, this PC's state as last merged, with what its roster `here` changed since: a student
// added or edited gets the next version by `by`, one put back after its removal the next
// generation; one kept and gone from `here` is removed at `now`.
RosterState withLocalChanges(const RosterState& kept, const RosterById& here, const std::string& by,
                             const std::string& now);

// The copy's document: `users` as the pull reads them, beside them `removed` ([{id, at, gen}])
// and `versions` ({id: {by, clock, gen}}), written only when they hold something (`gen` only
// when above 0).
base::Json rosterDocument(const RosterState& state);
// A document read back: `users` by `rosterFromUsers`, `removed` and `versions` where well formed
// (anything else in them is left out); a removed id is not live.
RosterState rosterFromDocument(const base::Json& document, LocalIds& ids);

}  // namespace kestrowan::session
