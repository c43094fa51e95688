#pragma once
#include "core/binder.h"
#include "session/session_services.h"

namespace kestrowan::session {

// Registers the bound operations of the accounts and server session.
void bindSessionOperations(core::Binder& binder, SessionServices& services);

}  // namespace kestrowan::session
