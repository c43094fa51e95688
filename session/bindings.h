#pragma once
#include "core/binder.h"
#include "session/personal_roster_sync.h"
#include "session/session_services.h"

namespace kestrowan::session {

// Registers the bound operations of the accounts and server session.
void bindSessionOperations(core::Binder& binder, SessionServices& services);
// The personal roster copy, which reads the roster of the classroom records.
void bindPersonalRosterOperations(core::Binder& binder, PersonalRosterSync& sync);

}  // namespace kestrowan::session
