/*
 * Turns one mirrored document into a wiki page. synthesize() reads the document from the secure
 * store, finds a related page by title, asks the model for markdown, parses topic and source ids
 * out of the answer and upserts the page under an id derived from the topic. Each way out of the
 * run leaves a status row, which is how the caller learns the result. Triple extraction follows on
 * a background task, after the page is stored and marked done.
 */
#include "knowledge/wiki_synthesis.h"

#include <algorithm>

#include "ai/proxy_request.h"
#include "ai/routing.h"
#include "base/log.h"
#include "base/utf8_text.h"
#include "knowledge/chunking.h"
#include "knowledge/text_fields.h"
#include "knowledge/wiki_status.h"

namespace kestrowan::knowledge {
namespace {

// The parsers below depend on this text: the topic line asked for in rule 2 is what parseWikiTopic
// looks for, and the ids in the closing line of rule 7 are picked up by parseSourceDocIDs. Change
// the marker here and in kTopicMarker together.
constexpr const char* kSystemText =
    "당신은 학교 업무 규정을 정리하는 전문 에디터입니다.\n규칙:\n1. 출력은 반드시 유효한 마크다운입니다.\n"
    "2. 첫 줄에 반드시 '## 주제: {주제명}' 형식으로 주제를 명시합니다.\n"
    "3. 구버전 내용은 ~~취소선~~ 처리 후 보존합니다 (삭제 금지).\n"
    "4. 법률/공문 원문은 절대 요약하지 않습니다. '📎 원본: {doc_id}' 링크만 추가합니다.\n"
    "5. 절차는 번호 목록으로 정리합니다.\n"
    "6. 원문에 명시적으로 언급되지 않은 정보(날짜, 기간, 수치, 인원, 금액 등)에 대해 임의로 추측하거나 예시(예: "
    "2026.03.26 ~ 2026.05.31)로 채워 넣는 것을 절대 금지합니다. 원문에 관련 정보가 전혀 없는 경우, 생략하거나 "
    "'원문 미기재'로 솔직하게 표기하세요.\n"
    "7. 마지막에 반드시 다음 형식으로 출처를 단일 줄로 명시합니다:\n   ---\n   📎 참조 문서: {doc_id1}, {doc_id2}";
constexpr std::string_view kTopicMarker = "## 주제:";
// Splitting the text into words leaves punctuation attached, as in "{id},", so these characters
// are cut from both ends before an id is measured.
constexpr std::string_view kIdTrim = "{}<>()[],\n";
constexpr int kMaxTokens = 3000;

// The document's id is repeated in the request because the model has to cite it, and the title and
// content do not carry it.
std::string userText(const std::string& docID, const std::string& title, const std::string& content,
                     const std::string& related) {
  return "[신규 문서 - " + title + "]\n" + content + "\n\n[기존 위키]\n" + related +
         "\n\n위 내용을 바탕으로 위키 페이지를 작성하거나 갱신해주세요. 새 문서를 참조 문서 ID(" + docID +
         ")로 반드시 포함하세요.";
}

std::string_view trimChars(std::string_view text, std::string_view chars) {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

struct MirroredDoc {
  std::string title;
  std::string content;
};

// A NULL title or content and a failed read all give nullopt, so the run reports each of them as a
// document that was not found.
std::optional<MirroredDoc> readMirroredDoc(core::Store& secure, const std::string& docID) {
  try {
    return secure.with([&](core::Connection& c) -> std::optional<MirroredDoc> {
      auto stmt = c.prepare("SELECT title, markdown_content FROM local_knowledge WHERE id = ?");
      stmt.bindAll(docID);
      if (!stmt.step() || stmt.isNull(0) || stmt.isNull(1)) return std::nullopt;
      return MirroredDoc{stmt.text(0), stmt.text(1)};
    });
  } catch (const core::StoreError&) {
    return std::nullopt;
  }
}

}  // namespace

// The first marker line decides: "intro\n## 주제: 급식" gives "급식", while a marker with nothing after
// it gives the title without looking at later lines.
std::string parseWikiTopic(std::string_view content, const std::string& title) {
  size_t start = 0;
  while (start <= content.size()) {
    // Without a further line break find returns npos, which min turns into the end of the text;
    // start then moves past the size and the loop ends. Empty content is one empty line.
    const size_t end = std::min(content.find('\n', start), content.size());
    const std::string_view line = content.substr(start, end - start);
    if (line.starts_with(kTopicMarker)) {
      std::string topic = base::trimSpace(line.substr(kTopicMarker.size()));
      return topic.empty() ? title : topic;
    }
    start = end + 1;
  }
  return title;
}

// The document's own id goes in first and unchecked, so the page names its source even when the
// model forgot to cite it.
std::vector<std::string> parseSourceDocIDs(std::string_view content, const std::string& docID) {
  std::vector<std::string> ids{docID};
  for (const auto& word : splitFields(content)) {
    const std::string_view id = trimChars(word, kIdTrim);
    // Tests the shape only, not that the characters are hexadecimal.
    if (id.size() != 36 || std::count(id.begin(), id.end(), '-') != 4) continue;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
  }
  return ids;
}

// The id depends on the topic alone, so a later run with the same topic rewrites that row instead
// of adding another.
std::string wikiIDFromTopic(const std::string& topic) { return "wiki_" + simpleHash(topic).substr(0, 8); }

void WikiSynthesis::synthesize(const std::string& docID) {
  setWikiStatus(db_, docID, kWikiProcessing);
  // One deadline is shared by the whole model call, so a local retry gets only the time the proxy
  // left over. The triple extraction has a span of its own.
  const Deadline deadline(deps_.deadline);
  const auto secure = deps_.secure.store();
  if (!secure) {
    setWikiStatus(db_, docID, kWikiSecureDBNil);
    return;
  }
  const auto doc = readMirroredDoc(*secure, docID);
  if (!doc) {
    setWikiStatus(db_, docID, kWikiDocNotFound);
    return;
  }
  // Searched by the document's title, because the topic is known only once the model has answered.
  const std::string related = findRelatedWikis(doc->title);
  const std::string model = selectModel(deps_.model);
  const SynthCall call = callSynthesisLLM(deadline, model, docID, doc->title, doc->content, related);
  // Checked before the call's own error, since cancelling can itself make the call fail and would
  // otherwise be recorded as a model failure. An answer that arrived despite the cancel is dropped
  // as well.
  if (deps_.model.cancel->cancelled()) {
    // The program is quitting: the page can offer the run again.
    setWikiStatus(db_, docID, kWikiInterrupted);
    return;
  }
  if (!call.result) {
    setWikiStatus(db_, docID, kWikiFailedPrefix + call.error);
    return;
  }
  // Built from the model's topic and not from the document, so two documents on one topic update
  // the same page.
  const std::string wikiID = wikiIDFromTopic(call.result->Topic);
  if (const auto error = upsertWikiPage(wikiID, model, *call.result)) {
    // A page that was never written is no success, and has nothing to extract triples from.
    base::consolePrint("[Wiki] upsert error: " + *error);
    setWikiStatus(db_, docID, kWikiFailedPrefix + *error);
    return;
  }
  // Set before the extraction starts: the page is complete without its triples, and
  // extractOntology is not given the document's id.
  setWikiStatus(db_, docID, kWikiDone);
  // Model, topic, content and id are copied because the task outlives this call. It reaches db_
  // and deps_ through this, which holds because ontology_tasks_ is the last member and so is
  // destroyed first.
  ontology_tasks_.start([this, model, topic = call.result->Topic, content = call.result->Content, wikiID] {
    extractOntology(deps_.model, db_, deps_.ontology_deadline, model, topic, content, wikiID);
  });
}

// One matching word is enough, and at most one page comes back. "급식 위생" searches for topics
// containing "급식" or "위생".
std::string WikiSynthesis::findRelatedWikis(const std::string& title) {
  std::vector<std::string> words;
  for (auto& word : splitFields(title)) {
    // The size is in bytes: a lone ASCII letter is dropped, while a single Hangul syllable counts
    // as three and stays.
    if (word.size() > 1) words.push_back("%" + word + "%");
  }
  // With no words the statement would have an empty WHERE clause.
  if (words.empty()) return "";
  std::string sql = "SELECT content FROM wiki_pages WHERE ";
  for (size_t i = 0; i < words.size(); ++i) sql += i == 0 ? "topic LIKE ?" : " OR topic LIKE ?";
  sql += " LIMIT 1";
  try {
    return db_.with([&](core::Connection& c) {
      auto stmt = c.prepare(sql);
      for (size_t i = 0; i < words.size(); ++i) stmt.bind(static_cast<int>(i) + 1, words[i]);
      return stmt.step() ? stmt.text(0) : std::string();
    });
  } catch (const core::StoreError&) {
    // The related page is only extra context, so a failed lookup lets the run go on without it.
    return "";
  }
}

// Prepares a request for both destinations, because callWikiModel may turn to the local server
// after the proxy fails. An answer without a topic line falls back to the document's title.
SynthCall WikiSynthesis::callSynthesisLLM(const Deadline& deadline, const std::string& model,
                                          const std::string& docID, const std::string& title,
                                          const std::string& content, const std::string& related) {
  const std::string user = userText(docID, title, content, related);
  base::Json proxy = ai::proxyPayload(kSystemText, user, deps_.model.state.schoolCode(), ai::kTierStandard, "");
  proxy["num_predict"] = kMaxTokens;
  // A function of the name, because the local server may have to run a different model from the
  // one chosen for the proxy.
  const auto local = [&](const std::string& name) {
    return base::Json{{"model", name},
                      {"messages", base::Json::array({{{"role", "system"}, {"content", kSystemText}},
                                                      {{"role", "user"}, {"content", user}}})},
                      {"stream", false},
                      {"options", {{"num_predict", kMaxTokens}}}};
  };
  const WikiModelAnswer answer = callWikiModel(deps_.model, deadline, model, {proxy, local});
  if (!answer.content) return {std::nullopt, answer.error};
  return {synthResult{parseWikiTopic(*answer.content, title), *answer.content,
                      parseSourceDocIDs(*answer.content, docID)},
          ""};
}

// On an existing id everything but created_at is replaced, so the page keeps its first creation
// time. The source ids are replaced too, not merged: earlier documents stay listed only if the new
// content still cites them.
std::optional<std::string> WikiSynthesis::upsertWikiPage(const std::string& wikiID, const std::string& model,
                                                         const synthResult& result) {
  try {
    db_.with([&](core::Connection& c) {
      c.exec(
          "INSERT INTO wiki_pages (id, topic, content, source_doc_ids, synth_model, created_at, updated_at) "
          "VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP) "
          "ON CONFLICT(id) DO UPDATE SET topic = excluded.topic, content = excluded.content, "
          "source_doc_ids = excluded.source_doc_ids, synth_model = excluded.synth_model, "
          "updated_at = CURRENT_TIMESTAMP",
          wikiID, result.Topic, result.Content, base::dumpJson(base::Json(result.DocIDs)), model);
    });
  } catch (const core::StoreError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace kestrowan::knowledge
