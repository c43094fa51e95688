#pragma once
// A stored wiki page's key relations as subject-predicate-object triples, asked of a model and
// kept in ontology_triples, each owned by the page that wrote it last.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "knowledge/wiki_model_call.h"

namespace kestrowan::knowledge {

inline constexpr std::chrono::milliseconds kOntologyDeadline{300000};

struct OntologyTriple {
  std::string Subject;
  std::string Predicate;
  std::string Object;
};

// The model's text as a triple array, else the part from the first "[" to the last "]"; every
// triple read before the text breaks is kept, so a cut-off answer still gives what it holds.
std::vector<OntologyTriple> readOntologyAnswer(std::string_view content);

struct OntologyCall {
  std::optional<std::vector<OntologyTriple>> triples;
  std::string error;  // set when triples is not
};

OntologyCall callOntologyLLM(const WikiModelDeps& deps, const Deadline& deadline, const std::string& model,
                             const std::string& topic, const std::string& content);

// Triples with an empty field are skipped; a failing statement is printed and the next stored.
void upsertOntologyTriples(core::Store& db, const std::string& wikiID, const std::vector<OntologyTriple>& triples);

// The whole task; every failure ends it without a trace.
void extractOntology(const WikiModelDeps& deps, core::Store& db, std::chrono::milliseconds deadline,
                     const std::string& model, const std::string& topic, const std::string& content,
                     const std::string& wikiID);

}  // namespace kestrowan::knowledge
