#pragma once
// What indexing hands on to parts of the knowledge base that app/ wires in: the wiki
// synthesizer's queue and the to-do extraction of a teacher's upload.
#include <string>

namespace kestrowan::knowledge {

class WikiQueue {
 public:
  virtual ~WikiQueue() = default;
  // Records the status "pending" (or a failure status when the queue is full).
  virtual void Enqueue(const std::string& docID) = 0;
  // The document's last status; "none" when it was never queued.
  virtual std::string getStatus(const std::string& docID) = 0;
};

class TodoExtraction {
 public:
  virtual ~TodoExtraction() = default;
  // Runs on a thread of its own; indexing waits neither for it nor for its failure
  // (core::OpError), which it has logged.
  virtual void ExtractTodoAndNotifyFromDoc(const std::string& docTitle, const std::string& markdownContent) = 0;
};

}  // namespace kestrowan::knowledge
