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
  printFailure(steps.init_crypto_key, "[Security] Failed to init local crypto key:");
  printFailure(steps.init_secure_db, "[DB] Failed to initialize secure db:");
  call(steps.load_app_mode);
  // After the store and the mode, each on a thread of its own: started sooner, their threads and
  // files only slowed the first records and the mode, and no call waits for them (a knowledge
  // call waits for its step).
  if (steps.init_local_rag) {
    start_thread([rag = steps.init_local_rag] { printFailure(rag, "[RAG] Failed to initialize local RAG engine:"); });
  }
  // The word processor's steps keep their order among themselves on the worker's thread.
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
  call(steps.tidy_private_folders);
  for (const auto* background : {&steps.register_startup, &steps.start_offline_sync_worker, &steps.resolve_endpoints,
                                 &steps.check_system_status, &steps.run_tray, &steps.check_for_update}) {
    if (*background) start_thread(*background);
  }
}

}  // namespace kestrowan::app
