#include "app/app.h"

#include "app/bindings.h"
#include "app/embedded_assets.h"
#include "app/private_folders.h"
#include "base/log.h"
#include "core/crypto_key.h"
#include "core/offline_sync_worker.h"
#include "core/schema.h"
#include "core/secure_db.h"

namespace kestrowan::app {

App::App()
    // The mode needs the sync address, which the endpoint list (built after it) resolves.
    : core_(state_, events_, core::defaultStorePaths(), [this] { return endpoints_.ResolvedSyncURL(); }),
      endpoints_(core_.settings, http_),
      session_(state_, events_, http_, core_.secure, core_.settings, core_.mode, endpoints_, core_.owner),
      records_(core_.secure, core_.activity, roster_queue_, [this] { core_.backup.ReplicateToBackup(); }),
      ai_(ai::AiDeps{state_, core_.mode, core_.settings, core_.secure, events_, http_, ai_peers_}) {
  core_.owner.addEarlierAccountPurge(draft_pages_purge_);
  core_.owner.addEarlierAccountPurge(account_uploads_purge_);
  binder_.relayTo(&relay_);
  // Before the bridge can answer: calls wait for the store step and the knowledge step rather
  // than see no store or no engine.
  core_.secure.startLatch().arm();
  knowledge_.slot().startLatch().arm();
  bindOperations();
}

App::~App() { stop(std::chrono::seconds(30)); }

std::unique_ptr<App> NewApp() { return std::make_unique<App>(); }

void App::bindOperations() { bindAllOperations(binder_, *this); }

StartupSteps App::startupSteps() {
  StartupSteps s;
  s.store_context = [this](std::shared_ptr<platform::WindowContext> ctx) { state_.setCtx(std::move(ctx)); };
  // Only word-processor processes that our own automation started are stopped: the teacher's
  // own open documents are never closed.
  s.stop_word_processor = [this] { process_control_.stopStarted("Hwp.exe"); };
  s.check_hancom = [this] { hwp_convert_.CheckHancom(); };
  s.init_local_rag = [this] { return knowledge_.initLocalRAG(); };
  // The step runs on a thread of its own; the once-guard keeps it to one worker.
  s.start_hwp_worker = [this] { hwp_worker_.startOnce([](std::function<void()> loop) { loop(); }); };
  s.init_crypto_key = [this] { return core::InitCryptoKey(core_.secure); };
  s.init_secure_db = [this](const std::function<void()>& await_key) {
    return core::initSecureDB(core_.secure, core_.paths, await_key);
  };
  s.load_app_mode = [this] { core_.mode.loadAppMode(); };
  s.tidy_private_folders = [this] {
    tightenDocumentCopyFolders(documentCopyFolders());
    printing_.removeLeftReports();
    documents_.localDrafts.removeUnlistedPages();
  };
  s.register_startup = [this] { platform::registerStartup(autostart_); };
  s.start_offline_sync_worker = [this] {
    core::startOfflineSyncWorker({[this] { return core_.mode.IsPersonalMode(); }, [this] { return state_.apiBase(); },
                                  [this](const std::string& base) { return session_.school.checkConnectionAt(base); },
                                  [this] { session_.queue.SyncOfflineData(); }},
                                 workers_.token());
  };
  s.resolve_endpoints = [this] { endpoints_.ResolveEndpoints(); };
  s.check_system_status = [this] { system_status_.checkSystemStatusAndAct(); };
  s.check_for_update = [this] { updater_.CheckForUpdate(); };
  s.run_tray = [this] {
    auto ctx = state_.ctx();
    if (!ctx) return;
    {
      std::lock_guard lock(tray_mu_);
      if (workers_.token().stop_requested()) return;
      tray_ = platform::makeTray(*ctx);
      tray_menu_ = std::make_unique<core::TrayMenu>(state_, *tray_);
    }
    tray_menu_->run();
  };
  return s;
}

void App::startup(std::shared_ptr<platform::WindowContext> ctx) {
  // Counted as running, so that a stop during start-up waits for it.
  const auto pass = workers_.enter();
  if (!pass) return;
  runStartup(startupSteps(), std::move(ctx),
             [this](std::function<void()> step) { workers_.start([step = std::move(step)](std::stop_token) { step(); }); });
}

void App::requestStop() {
  binder_.requestStop();
  http_.stop();
  hwpTaskChan.close();  // the worker ends after the job in hand
  workers_.requestStop();  // before the tray is looked at: a tray made after this never runs
  updater_clock_.stopWaiting();  // the update check's delay
  {
    std::lock_guard lock(tray_mu_);
    if (tray_) tray_->quit();
  }
}

bool App::stop(std::chrono::steady_clock::duration patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  requestStop();
  const bool workers_ended = workers_.stop(patience);
  if (!workers_ended) base::logLine("stop: a background thread did not end in time");
  // A start-up that never opened the store or the knowledge base will not now: calls waiting for
  // them get the answers of a store or engine that is not there, so they end and the stop is not
  // held by them.
  core_.secure.startLatch().open();
  knowledge_.slot().startLatch().open();
  const bool calls_ended = binder_.stop(std::max(deadline - std::chrono::steady_clock::now(),
                                                 std::chrono::steady_clock::duration::zero()));
  if (!calls_ended) base::logLine("stop: a bound call did not end in time");
  return workers_ended && calls_ended;
}

void App::closeStores() {
  const std::weak_ptr<knowledge::LocalRAG> rag = knowledge_.slot().rag();
  const std::weak_ptr<core::Store> store = core_.secure.store();
  knowledge_.slot().publish(nullptr, nullptr);
  core_.secure.publishStore(nullptr);
  // Still held by a thread that did not end in time: closed under it.
  if (const auto held = rag.lock()) held->closeStores();
  if (const auto held = store.lock()) held->close();
}

bool App::finishStop() {
  if (!stopped_) {
    stopped_ = stop(kStopPatience);
    closeStores();
  }
  return *stopped_;
}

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
  o.opener = &opener_;
  o.single_instance_lock_dir = core_.paths.store_dir;
  o.on_quit = [this] {
    requestStop();
    return quit_deadline_ = std::chrono::steady_clock::now() + kStopPatience;
  };
  o.on_stopped = [this] {
    stopped_ = stop(std::max(quit_deadline_ - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
    closeStores();
  };
  return o;
}

}  // namespace kestrowan::app
