/*
 * Runs the shutdown steps one after another on the calling thread, with a default deadline when
 * the application supplies no on_quit.
 */
#include "platform/quit_order.h"

namespace kestrowan::platform {

void quitInOrder(const ShellOptions& options, std::unique_ptr<SingleInstance>& instance, bridge::BridgeServer& bridge,
                 std::jthread& startup) {
  if (instance) instance->stopListening();
  const auto deadline =
      options.on_quit ? options.on_quit() : std::chrono::steady_clock::now() + kDefaultStopPatience;
  bridge.stop(deadline);
  // Joined before on_stopped, so the start-up thread cannot still use what that callback closes.
  if (startup.joinable()) startup.join();
  if (options.on_stopped) options.on_stopped();
  instance.reset();
}

}  // namespace kestrowan::platform
