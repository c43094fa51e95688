/*
 * Passes document ids through a bounded queue to a single thread and records how each run ends.
 * Enqueue writes the pending status before it pushes, because the worker may take the id at once
 * and its own statuses must come later. What a run throws is caught in runOne, so a bad document
 * costs only its own run.
 */
#include "knowledge/wiki_synthesizer.h"

#include "base/log.h"
#include "knowledge/wiki_status.h"

namespace kestrowan::knowledge {

WikiSynthesizer::WikiSynthesizer(core::Store& db, std::unique_ptr<WikiRun> run) : db_(db), run_(std::move(run)) {
  // Has to come before the first Enqueue, or this process's own pending ids would be marked as
  // interrupted too.
  markInterruptedWikiRuns(db_);
  worker_ = std::thread([this] { worker(); });
}

WikiSynthesizer::~WikiSynthesizer() {
  // The queue is closed before the run is stopped, so no new id is accepted during shutdown.
  // Stopping the run keeps the join from waiting on a slow model.
  queue_.close();
  run_->stop();
  if (worker_.joinable()) worker_.join();
}

void WikiSynthesizer::Enqueue(const std::string& docID) {
  setStatus(docID, kWikiPending);
  if (!queue_.tryPush(docID)) setStatus(docID, kWikiQueueFull);
}

std::string WikiSynthesizer::getStatus(const std::string& docID) { return getWikiStatus(db_, docID); }

void WikiSynthesizer::setStatus(const std::string& docID, const std::string& status) {
  setWikiStatus(db_, docID, status);
}

void WikiSynthesizer::worker() {
  for (;;) {
    try {
      while (auto docID = queue_.pop()) runOne(*docID);
      return;  // closed: the process is going
    } catch (const std::exception& e) {
      base::consolePrint(std::string("[WikiSynthesizer] Recovered from panic in worker: ") + e.what());
    } catch (...) {
      base::consolePrint("[WikiSynthesizer] Recovered from panic in worker: unknown failure");
    }
  }
}

void WikiSynthesizer::runOne(const std::string& docID) {
  std::string failure;
  try {
    run_->synthesize(docID);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  base::consolePrint("[WikiSynthesizer] Recovered from panic during synthesize(" + docID + "): " + failure);
  setStatus(docID, kWikiInternalPanic);
}

std::shared_ptr<WikiSynthesizer> newWikiSynthesizer(core::Store& db, WikiSynthesisDeps deps) {
  return std::make_shared<WikiSynthesizer>(db, std::make_unique<WikiSynthesis>(db, std::move(deps)));
}

}  // namespace kestrowan::knowledge
