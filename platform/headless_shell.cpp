#include "platform/headless_shell.h"

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "platform/bridge_server.h"
#include "platform/scripted_dialogs.h"

namespace kestrowan::platform {
namespace {

class QuitLatch {
 public:
  void release() {
    std::lock_guard lock(mu_);
    done_ = true;
    cv_.notify_all();
  }
  template <typename Pred>
  void waitUntil(Pred also_done) {
    std::unique_lock lock(mu_);
    while (!done_ && !also_done()) cv_.wait_for(lock, std::chrono::milliseconds(200));
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

class HeadlessContext : public WindowContext {
 public:
  HeadlessContext(BridgeServer& bridge, QuitLatch& latch) : bridge_(bridge), latch_(latch) {}
  void emitEvent(const std::string& name, const base::Json& payload) override { bridge_.publish(name, payload); }
  void showWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void quit() override { latch_.release(); }
  Dialogs& dialogs() override { return dialogs_; }

 private:
  BridgeServer& bridge_;
  QuitLatch& latch_;
  ScriptedDialogs dialogs_;
};

class HeadlessShell : public Shell {
 public:
  std::optional<std::string> run(const ShellOptions& options) override {
    if (!options.assets || !options.bound) return "shell options lack the files or the bound object";
    // Signals are taken synchronously on a thread of their own (blocked before any thread starts),
    // so quitting is an ordinary return.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    BridgeServer bridge(*options.assets, *options.bound);
    if (auto err = bridge.start(bridgePortFromEnv())) return err;
    base::consolePrint(bridge.launchUrl());

    QuitLatch latch;
    auto context = std::make_shared<HeadlessContext>(bridge, latch);
    std::thread([on_startup = options.on_startup, context] {
      if (on_startup) on_startup(context);
    }).detach();

    std::atomic<bool> signalled{false};
    std::thread signal_waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      signalled = true;
      latch.release();
    });
    latch.waitUntil([&] { return signalled.load(); });
    if (!signalled) pthread_kill(signal_waiter.native_handle(), SIGTERM);
    signal_waiter.join();
    bridge.stop();
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Shell> makeHeadlessShell() { return std::make_unique<HeadlessShell>(); }

}  // namespace kestrowan::platform
