#pragma once
// What the AI engine needs of the server session; the composition root adapts the session to it.
#include <string>

namespace kestrowan::ai {

class AiPeers {
 public:
  virtual ~AiPeers() = default;
  // The school-server check: HEAD on the base address plus "/health", 3 seconds, true for a
  // reply below status 500.
  virtual bool isOnline() = 0;
  // The personal sync server's base address, without a trailing slash.
  virtual std::string personalSyncBase() = 0;
  // The personal session's token; empty when nobody is signed in with a personal account.
  virtual std::string personalToken() = 0;
};

}  // namespace kestrowan::ai
