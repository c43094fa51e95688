#include "app/startup.h"

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.h"

namespace kestrowan::app {
namespace {

void call(const std::function<void()>& step) {
  if (step) step();
}

void printError(const StepError& err, const char* tag) {
  if (err) base::consolePrint(std::string(tag) + " " + *err);
}

void printFailure(const std::function<StepError()>& step, const char* tag) {
  if (step) printError(step(), tag);
}

}  // namespace

void startDetachedThread(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

void runStartup(const StartupSteps& steps, std::shared_ptr<platform::WindowContext> ctx,
                const ThreadStarter& start_thread) {
  if (steps.store_context) steps.store_context(std::move(ctx));
  // The key and the store's file are made side by side: on a first start each waits for a sync
  // of its own to the disk. The store is published only once the key is.
  auto key_made = std::make_shared<std::promise<StepError>>();
  std::shared_future<StepError> key = key_made->get_future().share();
  auto make_key = [step = steps.init_crypto_key, key_made] {
    try {
      key_made->set_value(step ? step() : std::nullopt);
    } catch (...) {
      key_made->set_exception(std::current_exception());
    }
  };
  try {
    start_thread(make_key);
  } catch (const std::system_error&) {
    make_key();  // no thread to be had: one after the other, as before
  }
  // However the store's step ends, the key's thread is done before start-up goes on: it uses
  // the application.
  struct KeyJoin {
    const std::shared_future<StepError>& key;
    ~KeyJoin() { key.wait(); }
  } key_join{key};
  bool key_awaited = false;
  const std::function<void()> await_key = [&] {
    if (std::exchange(key_awaited, true)) return;
    printError(key.get(), "[Security] Failed to init local crypto key:");
  };
  const StepError store_error = steps.init_secure_db ? steps.init_secure_db(await_key) : std::nullopt;
  await_key();
  printError(store_error, "[DB] Failed to initialize secure db:");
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
