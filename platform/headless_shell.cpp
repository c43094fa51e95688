#include "platform/headless_shell.h"

#include <cstdlib>
#include <memory>
#include <thread>

#include "base/log.h"
#include "bridge/bridge_server.h"
#include "platform/scripted_dialogs.h"
#include "platform/private_dir.h"
#include "platform/quit_order.h"
#include "platform/quit_waiter.h"
#include "platform/single_instance.h"

namespace kestrowan::platform {
namespace {

class HeadlessContext : public WindowContext {
 public:
  HeadlessContext(std::shared_ptr<bridge::BridgeServer> bridge, std::shared_ptr<const QuitWaiter> quit)
      : bridge_(std::move(bridge)), quit_(std::move(quit)) {
    if (const char* answers = std::getenv("KESTROWAN_DIALOG_ANSWERS"); answers && *answers) {
      dialogs_.setAnswerFile(answers);
    }
  }
  void emitEvent(const std::string& name, const base::Json& payload) override { bridge_->publish(name, payload); }
  void showWindow() override {}
  void setAlwaysOnTop(bool) override {}
  // Kept by the waiter, so a quit that comes before the wait begins is not lost.
  void quit() override { quit_->request(); }
  Dialogs& dialogs() override { return dialogs_; }

 private:
  // Shared, because the context outlives run() in whoever stored it.
  std::shared_ptr<bridge::BridgeServer> bridge_;
  std::shared_ptr<const QuitWaiter> quit_;
  ScriptedDialogs dialogs_;
};

class HeadlessShell : public Shell {
 public:
  std::optional<std::string> run(const ShellOptions& options) override {
    if (!options.assets || !options.bound) return "shell options lack the files or the bound object";
    // SIGINT and SIGTERM, whichever thread they hit, end the wait below, so quitting is an
    // ordinary return; one more during the orderly stop does not cut it short.
    auto quit = std::make_shared<const QuitWaiter>();
    const QuitOnSignals quit_on_signals(*quit);

    // A second launch hands over to the running one (which has no window to show) and ends; it
    // never runs beside a live one, even one that does not answer.
    std::unique_ptr<SingleInstance> instance;
    if (!options.single_instance_id.empty()) {
      instance = std::make_unique<SingleInstance>(options.single_instance_id, privateRuntimeDir(),
                                                  options.single_instance_lock_dir);
      const auto outcome = instance->acquire([] {});
      if (outcome != SingleInstance::Outcome::kAcquired) {
        if (outcome == SingleInstance::Outcome::kHandedOver) return std::nullopt;
        return "single instance: " + instance->error();
      }
    }

    auto bridge = std::make_shared<bridge::BridgeServer>(*options.assets, *options.bound);
    auto context = std::make_shared<HeadlessContext>(bridge, quit);
    // Begun before the bridge listens, since the first call waits for its store step. Joined
    // before run() returns: its owner may go away right after, even when a quit came before
    // start-up began.
    std::jthread startup([on_startup = options.on_startup, context] {
      if (on_startup) on_startup(context);
    });
    if (auto err = bridge->start(bridge::bridgePortFromEnv())) return err;
    base::consolePrint(bridge->launchUrl());

    quit->wait();
    quitInOrder(options, instance, *bridge, startup);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Shell> makeHeadlessShell() { return std::make_unique<HeadlessShell>(); }

}  // namespace kestrowan::platform
