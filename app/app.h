#pragma once
// The composition root: the one application object, the only place that knows every subsystem.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "ai/ai_services.h"
#include "app/ai_peers_adapter.h"
#include "app/roster_queue_adapter.h"
#include "app/server_relay.h"
#include "app/startup.h"
#include "base/http_client.h"
#include "base/stoppable_http_client.h"
#include "base/worker_threads.h"
#include "core/app_state.h"
#include "core/binder.h"
#include "core/core_services.h"
#include "core/print_html.h"
#include "core/profile_dir.h"
#include "core/show_window.h"
#include "core/tray_menu.h"
#include "core/updater.h"
#include "core/event_sink.h"
#include "core/feedback.h"
#include "core/machine_facts.h"
#include "documents/documents_services.h"
#include "documents/draft_pages_purge.h"
#include "documents/hwp_convert.h"
#include "documents/hwp_jobs.h"
#include "documents/hwp_task_execution.h"
#include "documents/hwp_task.h"
#include "knowledge/account_uploads.h"
#include "knowledge/knowledge_mirror.h"
#include "knowledge/knowledge_services.h"
#include "knowledge/linker_mirror.h"
#include "knowledge/query_refiner.h"
#include "knowledge/todo_extractor.h"
#include "knowledge/wiki_synthesizer.h"
#include "platform/autostart.h"
#include "platform/computer_name.h"
#include "platform/machine_info_linux.h"
#include "platform/screen_capture.h"
#include "platform/word_processor_processes.h"
#include "platform/document_engine_loader.h"
#include "platform/child_hwp_automation.h"
#include "platform/engine_child.h"
#include "platform/opener.h"
#include "platform/process_control.h"
#include "platform/tray.h"
#include "platform/work_folders.h"
#include "platform/private_dir.h"
#include "platform/update_installer.h"
#include "plugins/plugin_list.h"
#include "platform/shell.h"
#include "records/records_services.h"
#include "session/endpoints.h"
#include "session/personal_roster_sync.h"
#include "session/remembered_password.h"
#include "session/session_services.h"
#include "session/system_status.h"

namespace kestrowan::app {

inline constexpr const char* kWindowTitle = "kestrowan — 교사용";
inline constexpr const char* kSingleInstanceId = "kestrowan-orvalen-unique-id";
// From the quit signal to the end of the bridge's connections, the calls and the threads.
inline constexpr auto kStopPatience = std::chrono::seconds(4);

class App {
 public:
  App();
  // Stops what still runs (see stop()) before anything goes.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up routine; the shell calls it once with the window context, on a thread of its own.
  void startup(std::shared_ptr<platform::WindowContext> ctx);

  // Quitting begins, without waiting: no call is taken any more, every peer request in flight is
  // cancelled (so the calls waiting on one end at once), the HWP worker, the tray and every
  // background thread are asked to end.
  void requestStop();
  // requestStop(), then waits up to `patience` for the background threads, start-up and the bound
  // calls in progress. True when nothing of this object still runs, so it may be destroyed;
  // false leaves it as it is.
  bool stop(std::chrono::steady_clock::duration patience);
  // Closes both stores, folding their -wal into the files: the engine and the store connection
  // are let go, and a store a thread still holds is closed under it (its later statements fail).
  void closeStores();
  // After the shell has returned: the stop its quit made, or, when it never quit (a start that
  // failed), a stop made now; the stores are closed either way. True when nothing still runs.
  bool finishStop();

  platform::ShellOptions windowOptions();
  core::Binder& binder() { return binder_; }
  core::AppState& state() { return state_; }
  core::CoreServices& core() { return core_; }
  session::SessionServices& session() { return session_; }
  records::RecordsServices& records() { return records_; }
  session::PersonalRosterSync& personalRoster() { return personal_roster_; }
  session::RememberedPassword& rememberedPassword() { return remembered_password_; }
  ai::AiServices& ai() { return ai_; }
  documents::DocumentsServices& documents() { return documents_; }
  knowledge::KnowledgeServices& knowledge() { return knowledge_; }
  knowledge::KnowledgeMirror& knowledgeMirror() { return knowledge_mirror_; }
  knowledge::LinkerMirror& linkerMirror() { return linker_mirror_; }
  knowledge::TodoExtractor& todoExtractor() { return todo_extractor_; }
  knowledge::QueryRefiner& queryRefiner() { return query_refiner_; }
  core::WindowOperations& windowOperations() { return window_ops_; }
  core::Printing& printing() { return printing_; }
  documents::HwpJobs& hwpJobs() { return hwp_jobs_; }
  documents::HwpConvert& hwpConvert() { return hwp_convert_; }
  documents::PageImageServices& pageImages() { return page_images_; }
  documents::TemplateServices& templates() { return templates_; }
  core::Updater& updater() { return updater_; }
  session::SystemStatus& systemStatus() { return system_status_; }
  core::MachineFacts& machineFacts() { return machine_facts_; }
  core::Feedback& feedback() { return feedback_; }
  plugins::PluginList& pluginList() { return plugin_list_; }

 private:
  StartupSteps startupSteps();
  void bindOperations();

  // Declared in the order of building: a service only refers to those above it.
  core::AppState state_;
  core::ContextEventSink events_{state_};
  documents::HwpTaskQueue hwpTaskChan{1};
  // Every document job's work folder lies under this one, private to the user.
  platform::WorkFolders work_folders_;
  platform::ProcessControl process_control_;
  // The document engine's module is loaded by the first job that needs it; every outside
  // document is opened and laid out in a child of its own.
  platform::DocumentEngineLoader document_engine_;
  platform::ChildHwpAutomation hwp_automation_{[] {
    std::vector<std::string> command = platform::ownEngineCommand();
    command.push_back(platform::kServeCommand);
    return command;
  }()};
  platform::ProcProcessTable hwp_process_table_;
  platform::SignalEnder hwp_process_ender_;
  platform::WordProcessorProcesses hwp_processes_{process_control_, hwp_process_table_, hwp_process_ender_};
  documents::HwpWorker hwp_worker_{hwpTaskChan, hwp_automation_, hwp_processes_};
  documents::HwpTaskSender hwp_sender_{hwpTaskChan};
  documents::HwpJobs hwp_jobs_{hwp_worker_, hwp_sender_};
  documents::HwpTaskExecution hwp_execution_{hwp_worker_, document_engine_, work_folders_.path()};
  documents::HwpConvert hwp_convert_{hwp_sender_, hwp_automation_, work_folders_.path()};
  documents::PageImageServices page_images_{hwp_sender_, work_folders_.path()};
  // Shared by every subsystem; each request sets its own time-out.
  base::StoppableHttpClient http_;
  core::CoreServices core_;
  session::Endpoints endpoints_;
  session::SessionServices session_;
  session::RememberedPassword remembered_password_{core_.settings, core_.secure};
  RosterQueueAdapter roster_queue_{session_.queue};
  records::RecordsServices records_;
  session::PersonalRosterSync personal_roster_{core_.secure, http_, endpoints_, session_.personal_profile};
  AiPeersAdapter ai_peers_{session_, endpoints_};
  ai::AiServices ai_;
  documents::DocumentsServices documents_{state_, http_, core_.secure, hwp_sender_, work_folders_.path()};
  plugins::PluginList plugin_list_{state_, documents_.httpClient};
  knowledge::TodoExtractor todo_extractor_{
      knowledge::TodoExtractorDeps{http_, ai_.server, ai_.router, ai_.blocking, records_.todos, events_}};
  knowledge::KnowledgeServices knowledge_{knowledge::KnowledgeDeps{
      http_,
      [this](core::Store& db) {
        return knowledge::newWikiSynthesizer(
            db, knowledge::WikiSynthesisDeps{knowledge::WikiModelDeps{http_, ai_.server, ai_.router, ai_peers_, state_},
                                             core_.secure});
      },
      &todo_extractor_, nullptr}};
  // Another account's sign-in removes the earlier account's draft page files and takes its
  // uploads out of the retrieval database.
  documents::DraftPagesPurge draft_pages_purge_;
  knowledge::AccountUploadsPurge account_uploads_purge_{knowledge_.slot()};
  knowledge::QueryRefiner query_refiner_{knowledge::QueryRefinerDeps{http_, ai_.server, ai_.router, ai_.proxy}};
  platform::XdgOpener opener_;
  knowledge::KnowledgeMirror knowledge_mirror_{
      knowledge::KnowledgeMirrorDeps{core_.secure, http_, opener_, knowledge_.index, {}}};
  documents::TemplateServices templates_{state_, hwp_jobs_, hwp_convert_, page_images_, opener_,
                                        work_folders_.path()};
  knowledge::LinkerMirror linker_mirror_{core_.secure};
  core::WindowOperations window_ops_{state_};
  core::Printing printing_{opener_};
  platform::XdgAutostart autostart_;
  platform::PowerShellUpdateInstaller update_installer_;
  core::RealUpdaterClock updater_clock_;
  core::Updater updater_{core::UpdaterDeps{
      state_, events_, http_, opener_, update_installer_, updater_clock_, [this] { return endpoints_.ResolvedUpdateURL(); },
      [this] { return session_.school.GetSchoolName(); }, core::updateDownloadDir(),
      [this] {
        if (auto ctx = state_.ctx()) ctx->quit();
      }}};
  session::SystemStatus system_status_{session::SystemStatusDeps{
      http_, [this] { return endpoints_.ResolvedSyncURL(); }, [this] { return core_.mode.IsPersonalMode(); },
      [this] { updater_.startCheckForUpdate(); }}};
  platform::LinuxMachineInfo machine_info_{base::runProcess};
  platform::HostnamectlComputerName computer_name_{base::runProcess};
  core::MachineFacts machine_facts_{machine_info_, computer_name_};
  platform::GdkScreenCapture screen_capture_;
  core::Feedback feedback_{screen_capture_};
  std::mutex tray_mu_;  // the tray is made on its own thread, quit from stop()
  std::unique_ptr<platform::Tray> tray_;
  std::unique_ptr<core::TrayMenu> tray_menu_;
  // The page's requests to the servers, made by the program.
  ServerRelay relay_{state_, endpoints_};
  core::Binder binder_;
  // The one moment by which everything is to have ended once the shell began quitting.
  std::chrono::steady_clock::time_point quit_deadline_{};
  std::optional<bool> stopped_;  // set once the shell's quit has stopped this object
  // Last: its threads use everything above, so they are joined before any of it goes.
  base::WorkerThreads workers_;
};

// Builds the application object: the HWP job queue with room for one job and the default base
// address; nothing is opened or started before the window exists.
std::unique_ptr<App> NewApp();

}  // namespace kestrowan::app
