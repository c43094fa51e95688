#pragma once
// The roster's way to the school server: every local edit is stored first and then handed to the
// write queue, which sends it when the server answers. The queue itself lives with the server
// session; the roster only sees this seam.
#include <functional>
#include <string>

namespace kestrowan::records {

class RosterWriteQueue {
 public:
  virtual ~RosterWriteQueue() = default;
  // Stores one write (method, path below the server's base address, JSON body in clear, empty for
  // none) and starts a replay when the server answers. May throw; the roster ignores failures.
  virtual void queueWrite(const std::string& method, const std::string& path, const std::string& body) = 0;
  // Gives the oldest write still waiting with this method and path whose body `matches` accepts
  // the new body; false when none waits (it may have been sent already). May throw.
  virtual bool replaceQueuedWrite(const std::string& method, const std::string& path,
                                  const std::function<bool(const std::string& body)>& matches,
                                  const std::string& body) = 0;
  // Removes the oldest write still waiting with this method and path whose body `matches`
  // accepts; false when none waits (it may have been sent already). May throw.
  virtual bool dropQueuedWrite(const std::string& method, const std::string& path,
                               const std::function<bool(const std::string& body)>& matches) = 0;
  // How many queued writes concern the roster. May throw; the roster counts a failure as 0.
  virtual int pendingRosterWrites() = 0;
};

}  // namespace kestrowan::records
