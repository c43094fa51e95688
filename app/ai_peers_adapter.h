/*
 * Answers the AI engine's questions about the session by asking the session services and the
 * endpoint list at each call. It keeps only references, so both must outlive it, and stores no
 * answer itself.
 */
#pragma once
// What the AI engine needs of the server session.
#include "ai/ai_peers.h"
#include "session/endpoints.h"
#include "session/session_services.h"

namespace kestrowan::app {

class AiPeersAdapter : public ai::AiPeers {
 public:
  AiPeersAdapter(session::SessionServices& session, session::Endpoints& endpoints)
      : session_(session), endpoints_(endpoints) {}
  bool isOnline() override { return session_.school.isOnline(); }
  std::string personalSyncBase() override { return endpoints_.personalSyncBaseURL(); }
  std::string personalToken() override { return session_.personal.personalSessionToken(); }

 private:
  session::SessionServices& session_;
  session::Endpoints& endpoints_;
};

}  // namespace kestrowan::app
