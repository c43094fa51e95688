#pragma once
// One synthesis run: a mirrored knowledge document becomes (or rewrites) the wiki page of its
// topic, written by a model from the document and a related page; the stored page then gets its
// ontology triples on a task of its own.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/background_tasks.h"
#include "core/secure_store.h"
#include "core/store.h"
#include "knowledge/ontology_extraction.h"
#include "knowledge/wiki_model_call.h"

namespace kestrowan::knowledge {

inline constexpr std::chrono::milliseconds kSynthesisDeadline{600000};

// What the worker runs for each queued id.
class WikiRun {
 public:
  virtual ~WikiRun() = default;
  // Reports only through the status rows; an exception escaping it is the worker's to catch.
  virtual void synthesize(const std::string& docID) = 0;
  // Ends the model calls in flight; the process is going.
  virtual void stop() {}
};

struct synthResult {
  std::string Topic;
  std::string Content;
  std::vector<std::string> DocIDs;  // a set: the document's own id first
};

// The rest of the first line opening with "## 주제:", trimmed; the title when there is none.
std::string parseWikiTopic(std::string_view content, const std::string& title);
// The document's id and every UUID-shaped word of the content (36 bytes, four "-").
std::vector<std::string> parseSourceDocIDs(std::string_view content, const std::string& docID);
// "wiki_" and the topic's simpleHash: equal topics share a page.
std::string wikiIDFromTopic(const std::string& topic);

struct WikiSynthesisDeps {
  WikiModelDeps model;
  const core::SecureStore& secure;
  std::chrono::milliseconds deadline = kSynthesisDeadline;
  std::chrono::milliseconds ontology_deadline = kOntologyDeadline;
};

struct SynthCall {
  std::optional<synthResult> result;
  std::string error;  // set when result is not
};

class WikiSynthesis : public WikiRun {
 public:
  WikiSynthesis(core::Store& db, WikiSynthesisDeps deps) : db_(db), deps_(std::move(deps)) {}
  ~WikiSynthesis() override { stop(); }

  void synthesize(const std::string& docID) override;
  void stop() override { deps_.model.cancel->cancel(); }

  std::string findRelatedWikis(const std::string& title);
  SynthCall callSynthesisLLM(const Deadline& deadline, const std::string& model, const std::string& docID,
                             const std::string& title, const std::string& content, const std::string& related);
  // The database's error text when the page could not be written.
  std::optional<std::string> upsertWikiPage(const std::string& wikiID, const std::string& model,
                                            const synthResult& result);
  // Until the ontology tasks started so far have ended (tests).
  void waitForOntology() { ontology_tasks_.waitIdle(); }

 private:
  core::Store& db_;
  WikiSynthesisDeps deps_;
  base::BackgroundTasks ontology_tasks_;  // last: joined before the rest goes
};

}  // namespace kestrowan::knowledge
