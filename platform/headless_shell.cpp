#include "platform/headless_shell.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "base/log.h"
#include "bridge/bridge_server.h"
#include "platform/scripted_dialogs.h"
#include "platform/private_dir.h"
#include "platform/quit_order.h"
#include "platform/single_instance.h"

namespace kestrowan::platform {
namespace {

using MainLoop = std::shared_ptr<GMainLoop>;

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void unrefLoop(gpointer loop) { g_main_loop_unref(static_cast<GMainLoop*>(loop)); }

class HeadlessContext : public WindowContext {
 public:
  HeadlessContext(std::shared_ptr<bridge::BridgeServer> bridge, MainLoop loop)
      : bridge_(std::move(bridge)), loop_(std::move(loop)) {
    if (const char* answers = std::getenv("KESTROWAN_DIALOG_ANSWERS"); answers && *answers) {
      dialogs_.setAnswerFile(answers);
    }
  }
  void emitEvent(const std::string& name, const base::Json& payload) override { bridge_->publish(name, payload); }
  void showWindow() override {}
  void setAlwaysOnTop(bool) override {}
  // Through the loop itself, so a quit that comes before the loop runs is not lost.
  void quit() override { g_idle_add_full(G_PRIORITY_DEFAULT, quitLoop, g_main_loop_ref(loop_.get()), unrefLoop); }
  Dialogs& dialogs() override { return dialogs_; }

 private:
  // Shared, because the context outlives run() in whoever stored it.
  std::shared_ptr<bridge::BridgeServer> bridge_;
  MainLoop loop_;
  ScriptedDialogs dialogs_;
};

gboolean onQuitSignal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

class HeadlessShell : public Shell {
 public:
  std::optional<std::string> run(const ShellOptions& options) override {
    if (!options.assets || !options.bound) return "shell options lack the files or the bound object";
    // GLib turns SIGINT and SIGTERM into events of this loop whichever thread they hit, so
    // quitting is an ordinary return.
    MainLoop loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    const guint sigint = g_unix_signal_add(SIGINT, onQuitSignal, loop.get());
    const guint sigterm = g_unix_signal_add(SIGTERM, onQuitSignal, loop.get());

    // A second launch hands over to the running one (which has no window to show) and ends; it
    // never runs beside a live one, even one that does not answer.
    std::unique_ptr<SingleInstance> instance;
    if (!options.single_instance_id.empty()) {
      instance = std::make_unique<SingleInstance>(options.single_instance_id, privateRuntimeDir(),
                                                  options.single_instance_lock_dir);
      const auto outcome = instance->acquire([] {});
      if (outcome != SingleInstance::Outcome::kAcquired) {
        g_source_remove(sigint);
        g_source_remove(sigterm);
        if (outcome == SingleInstance::Outcome::kHandedOver) return std::nullopt;
        return "single instance: " + instance->error();
      }
    }

    auto bridge = std::make_shared<bridge::BridgeServer>(*options.assets, *options.bound);
    auto context = std::make_shared<HeadlessContext>(bridge, loop);
    // Begun before the bridge listens, since the first call waits for its store step. Joined
    // before run() returns: its owner may go away right after, even when a quit came before
    // start-up began.
    std::jthread startup([on_startup = options.on_startup, context] {
      if (on_startup) on_startup(context);
    });
    if (auto err = bridge->start(bridge::bridgePortFromEnv())) {
      g_source_remove(sigint);
      g_source_remove(sigterm);
      return err;
    }
    base::consolePrint(bridge->launchUrl());

    g_main_loop_run(loop.get());

    g_source_remove(sigint);
    g_source_remove(sigterm);
    quitInOrder(options, instance, *bridge, startup);
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Shell> makeHeadlessShell() { return std::make_unique<HeadlessShell>(); }

}  // namespace kestrowan::platform
