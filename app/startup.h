#pragma once
// The start-up routine: fixed order, every step a seam that the subsystems fill. A step whose
// subsystem is not built does nothing. No step stops start-up. The key and the store come first,
// side by side; the knowledge base then opens on a thread of its own, and the word processor's
// steps run on the worker's.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_context.h"

namespace kestrowan::app {

using StepError = std::optional<std::string>;

struct StartupSteps {
  std::function<void(std::shared_ptr<platform::WindowContext>)> store_context;
  std::function<void()> stop_word_processor;
  std::function<void()> check_hancom;
  std::function<void()> start_hwp_worker;  // runs once, on the thread of the two steps above
  std::function<StepError()> init_local_rag;  // on a thread of its own
  // The key on a thread of its own beside the store's step, which is handed what waits for it
  // and calls that before the store is published.
  std::function<StepError()> init_crypto_key;
  std::function<StepError(const std::function<void()>& await_key)> init_secure_db;
  std::function<void()> load_app_mode;
  // Tightens the folders that hold copies of the teacher's documents and removes what an
  // earlier run left for the browser; not a step of its own for the page.
  std::function<void()> tidy_private_folders;
  // Started each on a thread of its own, in this order, not awaited.
  std::function<void()> register_startup;
  std::function<void()> start_offline_sync_worker;
  std::function<void()> resolve_endpoints;
  std::function<void()> check_system_status;
  std::function<void()> run_tray;
  std::function<void()> check_for_update;
};

// Spawns a detached thread; replaceable in tests.
using ThreadStarter = std::function<void(std::function<void()>)>;
void startDetachedThread(std::function<void()> fn);

void runStartup(const StartupSteps& steps, std::shared_ptr<platform::WindowContext> ctx,
                const ThreadStarter& start_thread = startDetachedThread);

}  // namespace kestrowan::app
