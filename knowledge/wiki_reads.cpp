/*
 * Serves the knowledge page's reads straight from SQLite. A method asks the slot for the engine or
 * the synthesizer when it is called, so the object works before either exists: lists and searches
 * then come back empty, while a single page, the graph and a trigger throw OpError. Database work
 * runs inside reading(), which turns store errors into OpError, and rows become records through
 * readPage or an inline equivalent. Rows with a NULL in a required column are skipped instead of
 * failing the whole call.
 */
#include "knowledge/wiki_reads.h"

#include <unordered_map>

#include "base/time_format.h"
#include "base/utf8_text.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "knowledge/text_fields.h"
#include "knowledge/wiki_status.h"

namespace kestrowan::knowledge {
namespace {

constexpr const char* kPageColumns =
    "w.id, w.topic, w.content, w.source_doc_ids, w.synth_model, w.created_at, w.updated_at";

// Text that is not a JSON array gives no ids, and one element that is not a string discards those
// already collected: ["a", 1] gives an empty list, not "a" alone.
std::vector<std::string> readDocIDs(const std::string& text) {
  std::vector<std::string> ids;
  const auto parsed = base::parseJson(text);
  if (!parsed || !parsed->is_array()) return ids;
  for (const auto& id : *parsed) {
    if (!id.is_string()) return {};
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

// Checks only the first columns of the row, so a caller can leave trailing ones out: the graph
// passes 3 of its 4 because a triple may lack a wiki_id.
bool anyNull(const core::Statement& stmt, int columns) {
  for (int i = 0; i < columns; ++i) {
    if (stmt.isNull(i)) return true;
  }
  return false;
}

// The columns of kPageColumns, in that order; nullopt for a row that cannot be read.
std::optional<WikiPage> readPage(const core::Statement& stmt) {
  // The search adds its score as an eighth column, which this check leaves alone.
  if (anyNull(stmt, 7)) return std::nullopt;
  return WikiPage{stmt.text(0),
                  stmt.text(1),
                  stmt.text(2),
                  readDocIDs(stmt.text(3)),
                  stmt.text(4),
                  base::sqliteToRfc3339(stmt.text(5)),
                  base::sqliteToRfc3339(stmt.text(6))};
}

// decltype(auto) passes on whatever the callback's run returns, so the same wrapper serves the
// queries and the delete, which returns nothing.
template <typename Fn>
decltype(auto) reading(core::Store& db, Fn&& fn) {
  try {
    return db.with(std::forward<Fn>(fn));
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

// Length is counted in characters, not bytes: one Hangul syllable takes three bytes in UTF-8 and
// still counts as one, so it is dropped beside a longer word.
std::vector<std::string> searchTerms(const std::string& query) {
  std::vector<std::string> terms;
  for (auto& word : splitFields(query)) {
    if (base::runeCount(word) >= 2) terms.push_back(std::move(word));
  }
  // At least one term must come back, or the search would build an empty WHERE clause. An empty
  // query becomes the pattern "%%", which matches any text.
  if (terms.empty()) terms.push_back(query);
  return terms;
}

std::string joined(size_t count, const std::string& piece, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? separator : "") + piece;
  return out;
}

}  // namespace

std::vector<WikiPageSummary> WikiReads::GetWikiPages() {
  const auto rag = slot_.rag();
  if (!rag) return {};
  return reading(rag->db(), [](core::Connection& c) {
    std::vector<WikiPageSummary> pages;
    auto stmt = c.prepare("SELECT id, topic, source_doc_ids, synth_model, updated_at FROM wiki_pages ORDER BY updated_at DESC");
    while (stmt.step()) {
      if (anyNull(stmt, 5)) continue;
      pages.push_back({stmt.text(0), stmt.text(1), readDocIDs(stmt.text(2)), stmt.text(3),
                       base::sqliteToRfc3339(stmt.text(4))});
    }
    return pages;
  });
}

WikiPage WikiReads::GetWikiPage(const std::string& id) {
  const auto rag = slot_.rag();
  if (!rag) throw core::OpError(kLocalRAGNotInit);
  auto page = reading(rag->db(), [&](core::Connection& c) -> std::optional<WikiPage> {
    auto stmt = c.prepare(std::string("SELECT ") + kPageColumns + " FROM wiki_pages w WHERE w.id = ?");
    stmt.bindAll(id);
    return stmt.step() ? readPage(stmt) : std::nullopt;
  });
  // A missing row and a row with a NULL column end in the same error.
  if (!page) throw core::OpError("sql: no rows in result set");
  return std::move(*page);
}

std::vector<WikiPage> WikiReads::SearchWikiPages(const std::string& query, int limit) {
  const auto rag = slot_.rag();
  if (!rag) return {};
  const auto terms = searchTerms(query);
  // Only the number of terms shapes the SQL. Two terms give 4 score placeholders, 10 filter
  // placeholders and the limit, 15 in all. The LEFT JOIN keeps pages without triples, and GROUP BY
  // folds a page joined to several triples back into one row; the score reads only page columns,
  // so the joined rows of a page agree on it.
  const std::string sql =
      std::string("SELECT ") + kPageColumns + ", " +
      joined(terms.size(),
             "(CASE WHEN w.topic LIKE ? THEN 2 ELSE 0 END) + (CASE WHEN w.content LIKE ? THEN 1 ELSE 0 END)", " + ") +
      " AS score FROM wiki_pages w LEFT JOIN ontology_triples o ON o.wiki_id = w.id WHERE " +
      joined(terms.size(),
             "(w.topic LIKE ? OR w.content LIKE ? OR o.subject LIKE ? OR o.object LIKE ? OR o.predicate LIKE ?)",
             " OR ") +
      " GROUP BY w.id ORDER BY score DESC, w.updated_at DESC LIMIT ?";
  return reading(rag->db(), [&](core::Connection& c) {
    auto stmt = c.prepare(sql);
    // Placeholders count from 1 in the order of the text: the score pairs of all terms first, then
    // five per term for the filter, then the limit. A change to either SQL piece must change its
    // loop too.
    int index = 1;
    for (const auto& term : terms) {
      for (int i = 0; i < 2; ++i) stmt.bind(index++, "%" + term + "%");
    }
    for (const auto& term : terms) {
      for (int i = 0; i < 5; ++i) stmt.bind(index++, "%" + term + "%");
    }
    stmt.bind(index, limit);
    std::vector<WikiPage> pages;
    while (stmt.step()) {
      // Unreadable rows drop out after LIMIT has been applied, so the result can be shorter than
      // the limit even when more pages match.
      if (auto page = readPage(stmt)) pages.push_back(std::move(*page));
    }
    return pages;
  });
}

OntologyGraph WikiReads::GetOntologyGraph() {
  const auto rag = slot_.rag();
  if (!rag) throw core::OpError(kLocalRAGNotInit);
  return reading(rag->db(), [](core::Connection& c) {
    OntologyGraph graph;
    // Maps a name to its index in graph.nodes; an index stays valid when push_back moves the
    // vector's storage.
    std::unordered_map<std::string, size_t> node_of;
    const auto node = [&](const std::string& name) -> OntologyNode& {
      const auto [it, added] = node_of.try_emplace(name, graph.nodes.size());
      if (added) graph.nodes.push_back({name, ""});
      return graph.nodes[it->second];
    };
    auto stmt = c.prepare("SELECT subject, predicate, object, wiki_id FROM ontology_triples LIMIT 200");
    while (stmt.step()) {
      if (anyNull(stmt, 3)) continue;
      const std::string subject = stmt.text(0);
      const std::string object = stmt.text(2);
      graph.links.push_back({subject, object, stmt.text(1)});
      const std::string wiki_id = stmt.text(3);  // NULL reads as empty
      // The reference is good only until the next node() call, which may grow the vector, so the
      // wiki_id is set before the object's node is added. The last non-empty wiki_id of a subject
      // wins, and a name seen only as an object keeps an empty one.
      OntologyNode& s = node(subject);
      if (!wiki_id.empty()) s.wiki_id = wiki_id;
      node(object);
    }
    return graph;
  });
}

std::string WikiReads::GetWikiSynthesisStatus(const std::string& docID) {
  const auto wiki = slot_.wikiSynth();
  return wiki ? wiki->getStatus(docID) : kWikiNone;
}

void WikiReads::TriggerWikiSynthesis(const std::string& docID) {
  const auto wiki = slot_.wikiSynth();
  if (!wiki) throw core::OpError(kWikiSynthNotInit);
  wiki->Enqueue(docID);
}

void WikiReads::DeleteWikiPage(const std::string& id) {
  const auto rag = slot_.rag();
  if (!rag) return;
  // An id with no row deletes nothing and is no error.
  reading(rag->db(), [&](core::Connection& c) { c.exec("DELETE FROM wiki_pages WHERE id = ?", id); });
}

}  // namespace kestrowan::knowledge
