/*
 * Joins the names the page calls to methods of the objects that App hands out. Subsystems with a
 * bind helper get the binder and their object and register their own operations; the window,
 * printing, update, system and feedback calls are registered by name right here. For these, only a
 * name and its target are handed over now, and control comes back through the binder when a call
 * arrives.
 */
#include "app/bindings.h"

#include "app/app.h"
#include "ai/bindings.h"
#include "core/bindings.h"
#include "documents/bindings.h"
#include "knowledge/bindings.h"
#include "plugins/bindings.h"
#include "documents/hwp_bindings.h"
#include "records/bindings.h"
#include "session/bindings.h"
#include "session/remembered_password.h"

namespace kestrowan::app {

// The pointers and the reference handed over here lead to objects reached through app, so those
// must still exist whenever a bound operation is called.
void bindAllOperations(core::Binder& binder, App& app) {
  core::bindCoreOperations(binder, app.core());
  session::bindSessionOperations(binder, app.session());
  session::bindRememberedPasswordOperations(binder, app.rememberedPassword());
  session::bindPersonalRosterOperations(binder, app.personalRoster());
  records::bindRecordsOperations(binder, app.records());
  ai::bindAiOperations(binder, app.ai());
  documents::bindDocumentsOperations(binder, app.documents());
  knowledge::bindKnowledgeOperations(binder, app.knowledge());
  knowledge::bindKnowledgeMirrorOperations(binder, app.knowledgeMirror());
  knowledge::bindTodoExtractionOperations(binder, app.todoExtractor());
  knowledge::bindQueryRefinementOperations(binder, app.queryRefiner());
  knowledge::bindWikiOperations(binder, app.knowledge().wiki);
  knowledge::bindLinkerOperations(binder, app.linkerMirror());
  documents::bindHwpOperations(binder, app.hwpJobs());
  documents::bindHwpConvertOperations(binder, app.hwpConvert());
  documents::bindPageImageOperations(binder, app.pageImages());
  documents::bindTemplateOperations(binder, app.templates());
  plugins::bindPluginOperations(binder, app.pluginList());
  // The text is the name the page uses and is not derived from the method: renaming only the C++
  // method leaves the page's calls working, changing the text breaks them.
  binder.bind("ShowWindow", &core::WindowOperations::ShowWindow, &app.windowOperations());
  binder.bind("OpenPrintHTML", &core::Printing::OpenPrintHTML, &app.printing());
  binder.bind("CheckForUpdateWithDelay", &core::Updater::CheckForUpdateWithDelay, &app.updater());
  binder.bind("ApplyUpdate", &core::Updater::ApplyUpdate, &app.updater());
  binder.bind("GetAppVersion", &core::Updater::GetAppVersion, &app.updater());
  binder.bind("OpenExternalURL", &core::Updater::OpenExternalURL, &app.updater());
  binder.bind("GetSystemStatus", &session::SystemStatus::GetSystemStatus, &app.systemStatus());
  binder.bind("GetAIBenchmark", &core::MachineFacts::GetAIBenchmark, &app.machineFacts());
  binder.bind("RenameComputer", &core::MachineFacts::RenameComputer, &app.machineFacts());
  binder.bind("GetSystemInfo", &core::MachineFacts::GetSystemInfo, &app.machineFacts());
  binder.bind("CaptureScreenshot", &core::Feedback::CaptureScreenshot, &app.feedback());
  binder.bind("PrepareFeedbackData", &core::Feedback::PrepareFeedbackData, &app.feedback());
  // The shell's own window call, used by the NEIS clipboard mode; skipped while no window exists.
  binder.bindFn<void, bool>("WindowSetAlwaysOnTop", [&state = app.state()](bool on_top) {
    // The context is asked for at each call, not at binding time, so a window made later is found.
    if (auto ctx = state.ctx()) ctx->setAlwaysOnTop(on_top);
  });
}

}  // namespace kestrowan::app
