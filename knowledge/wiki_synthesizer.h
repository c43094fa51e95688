#pragma once
// The wiki synthesizer: a queue of up to 50 document ids and the one worker that turns each into
// a wiki page, in queue order, with a status row per document for the knowledge page to poll.
#include <memory>
#include <string>
#include <thread>

#include "base/blocking_queue.h"
#include "core/store.h"
#include "knowledge/knowledge_seams.h"
#include "knowledge/wiki_synthesis.h"

namespace kestrowan::knowledge {

inline constexpr size_t kWikiQueueCapacity = 50;

class WikiSynthesizer : public WikiQueue {
 public:
  // Marks the runs an earlier process left unfinished, then starts the worker.
  WikiSynthesizer(core::Store& db, std::unique_ptr<WikiRun> run);
  ~WikiSynthesizer() override;
  WikiSynthesizer(const WikiSynthesizer&) = delete;
  WikiSynthesizer& operator=(const WikiSynthesizer&) = delete;

  // Never waits: a full queue only shows as the status "failed:queue full".
  void Enqueue(const std::string& docID) override;
  std::string getStatus(const std::string& docID) override;
  void setStatus(const std::string& docID, const std::string& status);

 private:
  void worker();
  void runOne(const std::string& docID);

  core::Store& db_;
  std::unique_ptr<WikiRun> run_;
  base::BlockingQueue<std::string> queue_{kWikiQueueCapacity};
  std::thread worker_;  // last: started once everything above exists
};

// The synthesizer as start-up builds it on the engine's database.
std::shared_ptr<WikiSynthesizer> newWikiSynthesizer(core::Store& db, WikiSynthesisDeps deps);

}  // namespace kestrowan::knowledge
