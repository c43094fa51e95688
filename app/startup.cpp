#include "app/startup.h"

#include <thread>

#include "base/log.h"

namespace kestrowan::app {
namespace {

void call(const std::function<void()>& step) {
  if (step) step();
}

void printFailure(const std::function<StepError()>& step, const char* tag) {
  if (!step) return;
  if (StepError err = step()) base::consolePrint(std::string(tag) + " " + *err);
}

}  // namespace

void startDetachedThread(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

void runStartup(const StartupSteps& steps, std::shared_ptr<platform::WindowContext> ctx,
                const ThreadStarter& start_thread) {
  if (steps.store_context) steps.store_context(std::move(ctx));
  // Beside the key and the store, not before them: its own files, and the records a teacher
  // opens first never wait for the knowledge base (its calls wait for this step instead).
  if (steps.init_local_rag) {
    start_thread([rag = steps.init_local_rag] { printFailure(rag, "[RAG] Failed to initialize local RAG engine:"); });
  }
  // The word processor's steps keep their order among themselves on the worker's own thread:
  // no call waits for any of them.
  if (steps.stop_word_processor || steps.check_hancom || steps.start_hwp_worker) {
    start_thread([stop = steps.stop_word_processor, check = steps.check_hancom, worker = steps.start_hwp_worker] {
      // The worker starts whatever the two before it met: without it every conversion would wait
      // in vain.
      try {
        call(stop);
        call(check);
      } catch (const std::exception& e) {
        base::logLine(std::string("start-up: the word processor's check failed: ") + e.what());
      }
      call(worker);
    });
  }
  printFailure(steps.init_crypto_key, "[Security] Failed to init local crypto key:");
  printFailure(steps.init_secure_db, "[DB] Failed to initialize secure db:");
  if (steps.secure_db_ready && steps.secure_db_ready()) call(steps.add_school_code_column);
  call(steps.ensure_app_settings_table);
  call(steps.load_app_mode);
  call(steps.tidy_private_folders);
  for (const auto* background : {&steps.register_startup, &steps.start_offline_sync_worker, &steps.resolve_endpoints,
                                 &steps.check_system_status, &steps.run_tray, &steps.check_for_update}) {
    if (*background) start_thread(*background);
  }
}

}  // namespace kestrowan::app
