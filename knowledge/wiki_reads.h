#pragma once
// The wiki pages, their search, the ontology graph and the synthesis status, as the knowledge
// page and the dashboard read them.
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "knowledge/rag_slot.h"

namespace kestrowan::knowledge {

inline constexpr const char* kLocalRAGNotInit = "localrag not init";
inline constexpr const char* kWikiSynthNotInit = "wiki synthesizer not init";

struct WikiPage {
  std::string id;
  std::string topic;
  std::string content;
  std::vector<std::string> source_doc_ids;
  std::string synth_model;
  std::string created_at;  // RFC 3339, UTC
  std::string updated_at;
};

struct WikiPageSummary {
  std::string id;
  std::string topic;
  std::vector<std::string> source_doc_ids;
  std::string synth_model;
  std::string updated_at;
};

struct OntologyNode {
  std::string id;
  std::string wiki_id;
};

struct OntologyLink {
  std::string source;
  std::string target;
  std::string label;
};

struct OntologyGraph {
  std::vector<OntologyNode> nodes;
  std::vector<OntologyLink> links;
};

KESTROWAN_RECORD(WikiPage, id, topic, content, source_doc_ids, synth_model, created_at, updated_at)
KESTROWAN_RECORD(WikiPageSummary, id, topic, source_doc_ids, synth_model, updated_at)
KESTROWAN_RECORD(OntologyNode, id, wiki_id)
KESTROWAN_RECORD(OntologyLink, source, target, label)
KESTROWAN_RECORD(OntologyGraph, nodes, links)

class WikiReads {
 public:
  explicit WikiReads(RagSlot& slot) : slot_(slot) {}

  // Newest first.
  std::vector<WikiPageSummary> GetWikiPages();
  WikiPage GetWikiPage(const std::string& id);
  // Two points per term in the topic, one per term in the content; pages found only through a
  // triple come last.
  std::vector<WikiPage> SearchWikiPages(const std::string& query, int limit);
  OntologyGraph GetOntologyGraph();
  std::string GetWikiSynthesisStatus(const std::string& docID);
  void TriggerWikiSynthesis(const std::string& docID);
  // The page's triples and the documents' statuses stay.
  void DeleteWikiPage(const std::string& id);

 private:
  RagSlot& slot_;
};

}  // namespace kestrowan::knowledge
