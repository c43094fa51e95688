#include "app/app.h"

#include "app/bindings.h"
#include "app/embedded_assets.h"

namespace kestrowan::app {

App::App() { bindOperations(); }

std::unique_ptr<App> NewApp() { return std::make_unique<App>(); }

void App::bindOperations() { bindAllOperations(binder_, *this); }

StartupSteps App::startupSteps() {
  StartupSteps s;
  s.store_context = [this](std::shared_ptr<platform::WindowContext> ctx) { state_.setCtx(std::move(ctx)); };
  // Only word-processor processes that our own automation started are stopped: the teacher's
  // own open documents are never closed.
  s.stop_word_processor = [this] { process_control_.stopStarted("Hwp.exe"); };
  return s;
}

void App::startup(std::shared_ptr<platform::WindowContext> ctx) { runStartup(startupSteps(), std::move(ctx)); }

platform::ShellOptions App::windowOptions() {
  platform::ShellOptions o;
  o.title = kWindowTitle;
  o.width = 1280;
  o.height = 800;
  o.min_width = 900;
  o.min_height = 600;
  o.hide_on_close = true;
  o.background = {15, 23, 42, 1};
  o.assets = &embeddedAssets();
  o.bound = &binder_;
  o.on_startup = [this](std::shared_ptr<platform::WindowContext> ctx) { startup(std::move(ctx)); };
  o.single_instance_id = kSingleInstanceId;
  return o;
}

}  // namespace kestrowan::app
