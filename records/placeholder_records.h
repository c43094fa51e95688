#pragma once
// A student added on this PC while the server was away carries a placeholder id ("local_...")
// until the server lists it under its own id. Its records follow it to that id.
#include <string>

#include "core/store.h"

namespace kestrowan::records {

// Inside the caller's transaction: every row of the placeholder `from` in the attendance,
// counselling, opinion, opinion history and curriculum tables, and its key in the subject
// remarks, go to `to`. Where both ids hold a once-per-student row (a day's attendance, the
// opinion) the later written stays; a displaced opinion goes to the history. Throws StoreError.
void movePlaceholderRecords(core::Connection& c, const std::string& from, const std::string& to);

}  // namespace kestrowan::records
