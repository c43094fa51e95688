/*
 * Asks a model for the relations in a page's text and stores the triples it can read.
 * extractOntology runs callOntologyLLM and, when that gives at least one triple, passes them to
 * upsertOntologyTriples. The answer goes through readOntologyAnswer, which reads the whole text as
 * an array and, unless that is complete, reads a bracketed slice of it. Reading accepts elements
 * with missing fields; storing is the step that leaves them out.
 */
#include "knowledge/ontology_extraction.h"

#include "ai/json_reply.h"
#include "ai/proxy_request.h"
#include "base/log.h"

namespace kestrowan::knowledge {
namespace {

constexpr const char* kSystemText =
    "당신은 주어진 학교/기관 규정 본문에서 핵심 개념들 간의 연관 관계(온톨로지 트리플)를 추출하는 AI입니다.\n"
    "반드시 아래의 JSON 배열 형식으로만 응답해야 하며, 부가적인 설명은 일절 적지 마세요. 요소는 5개 이내로 "
    "추출하세요.\n[\n  {\"subject\": \"주체명/단어\", \"predicate\": \"관계(예: 포함한다, 참조한다, 담당한다 등)\", "
    "\"object\": \"대상명/단어\"}\n]";

constexpr std::string_view kBlank = " \t\r\n";

// Gives text.size() when only blanks remain, never npos, so callers can compare the result with
// the size and index below it.
size_t skipBlank(std::string_view text, size_t pos) {
  const auto next = text.find_first_not_of(kBlank, pos);
  return next == std::string_view::npos ? text.size() : next;
}

// A missing or non-string value becomes an empty string, so the element still counts as read and
// upsertOntologyTriples skips it later.
std::string member(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// complete is set only when the closing bracket was reached and nothing but blanks follows it;
// triples may be filled without it.
struct ArrayReading {
  std::vector<OntologyTriple> triples;
  bool complete = false;
};

// Element by element, so a break keeps what came before it.
ArrayReading readTripleArray(std::string_view text) {
  ArrayReading out;
  size_t pos = skipBlank(text, 0);
  if (pos >= text.size() || text[pos] != '[') return out;
  pos = skipBlank(text, pos + 1);
  if (pos < text.size() && text[pos] == ']') {
    out.complete = skipBlank(text, pos + 1) == text.size();
    return out;
  }
  while (pos < text.size()) {
    if (text[pos] != '{') return out;
    // end is the position just past the element's closing brace, so the substring holds the whole
    // object and reading goes on from end.
    const size_t end = ai::jsonObjectEnd(text, pos);
    if (end == std::string_view::npos) return out;
    const auto element = base::parseJson(text.substr(pos, end - pos));
    if (!element || !element->is_object()) return out;
    out.triples.push_back({member(*element, "subject"), member(*element, "predicate"), member(*element, "object")});
    pos = skipBlank(text, end);
    if (pos >= text.size()) return out;
    if (text[pos] == ']') {
      out.complete = skipBlank(text, pos + 1) == text.size();
      return out;
    }
    if (text[pos] != ',') return out;
    // After a comma another object must follow: "[{...},]" stops at the bracket and is returned as
    // incomplete, with its one triple kept.
    pos = skipBlank(text, pos + 1);
  }
  return out;
}

}  // namespace

std::vector<OntologyTriple> readOntologyAnswer(std::string_view content) {
  // For {"triples": [a, b, c]} this first reading stops at the brace with no triples, and the
  // slice from "[" to "]" then gives three. When the slice gives none, whatever the first reading
  // held is returned.
  ArrayReading whole = readTripleArray(content);
  if (whole.complete) return std::move(whole.triples);
  const auto open = content.find('[');
  const auto close = content.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) return std::move(whole.triples);
  ArrayReading inner = readTripleArray(content.substr(open, close - open + 1));
  return inner.triples.empty() ? std::move(whole.triples) : std::move(inner.triples);
}

OntologyCall callOntologyLLM(const WikiModelDeps& deps, const Deadline& deadline, const std::string& model,
                             const std::string& topic, const std::string& content) {
  const std::string user = "[주제]\n" + topic + "\n\n[본문문서]\n" + content;
  base::Json proxy = ai::proxyPayload(kSystemText, user, deps.state.schoolCode(), "", "");
  proxy.erase("num_predict");
  proxy.erase("tier");
  // This mode asks for a JSON object while the prompt asks for an array, so the array may come
  // wrapped in an object; the second reading in readOntologyAnswer covers that.
  proxy["response_format"] = {{"type", "json_object"}};
  // Builds the local server's body for a given model name. It captures user by reference, so it
  // must not be kept beyond this call.
  const auto local = [&](const std::string& name) {
    return base::Json{{"model", name},
                      {"messages", base::Json::array({{{"role", "system"}, {"content", kSystemText}},
                                                      {{"role", "user"}, {"content", user}}})},
                      {"stream", false},
                      {"format", "json"},
                      {"options", {{"temperature", 0.1}}}};
  };
  const WikiModelAnswer answer = callWikiModel(deps, deadline, model, {proxy, local});
  if (!answer.content) return {std::nullopt, answer.error};
  // An answer without any triple gives an empty vector, not nullopt; nullopt is left for a call
  // that brought no content.
  return {readOntologyAnswer(*answer.content), ""};
}

void upsertOntologyTriples(core::Store& db, const std::string& wikiID, const std::vector<OntologyTriple>& triples) {
  for (const auto& t : triples) {
    if (t.Subject.empty() || t.Predicate.empty() || t.Object.empty()) continue;
    try {
      // Each triple has its own call, so an error in one leaves the others stored. On a conflict
      // only wiki_id changes; the row keeps its id and confidence.
      db.with([&](core::Connection& c) {
        c.exec(
            "INSERT INTO ontology_triples (subject, predicate, object, wiki_id) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(subject, predicate, object) DO UPDATE SET wiki_id = excluded.wiki_id",
            t.Subject, t.Predicate, t.Object, wikiID);
      });
    } catch (const core::StoreError& e) {
      base::consolePrint(std::string("[Ontology] upsert error: ") + e.what());
    }
  }
}

void extractOntology(const WikiModelDeps& deps, core::Store& db, std::chrono::milliseconds deadline,
                     const std::string& model, const std::string& topic, const std::string& content,
                     const std::string& wikiID) {
  // The time starts to run here and bounds the model call, not the storing after it.
  const OntologyCall call = callOntologyLLM(deps, Deadline(deadline), model, topic, content);
  if (call.triples && !call.triples->empty()) upsertOntologyTriples(db, wikiID, *call.triples);
}

}  // namespace kestrowan::knowledge
