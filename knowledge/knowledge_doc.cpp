/*
 * Turns the server's JSON text into KnowledgeDoc values and stops at the first member of the wrong
 * type. Parser failures and shape errors alike leave as core::OpError, and no partial list is
 * returned. Positions in the error texts count from zero.
 */
#include "knowledge/knowledge_doc.h"

#include "core/op_error.h"

namespace kestrowan::knowledge {
namespace {

std::string docError(size_t index, std::string_view key, std::string_view wanted) {
  return "knowledge document " + std::to_string(index) + ": " + std::string(key) + " is not " + std::string(wanted);
}

std::string textMember(const base::Json& object, const char* key, size_t index) {
  const auto it = object.find(key);
  // Absent and null read the same, so a caller cannot tell either from an empty text.
  if (it == object.end() || it->is_null()) return "";
  if (!it->is_string()) throw core::OpError(docError(index, key, "a text"));
  return it->get<std::string>();
}

int64_t integerMember(const base::Json& object, const char* key, size_t index) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return 0;
  // A number written with a fraction, such as 3.0, is refused and not rounded.
  if (!it->is_number_integer()) throw core::OpError(docError(index, key, "an integer"));
  return it->get<int64_t>();
}

}  // namespace

std::vector<KnowledgeDoc> parseKnowledgeDocs(std::string_view docs_json) {
  base::Json list;
  try {
    list = base::parseJsonOrThrow(docs_json);
  } catch (const std::exception& e) {
    throw core::OpError(base::parserErrorText(e));
  }
  std::vector<KnowledgeDoc> docs;
  if (list.is_null()) return docs;
  if (!list.is_array()) throw core::OpError("expected a JSON array of knowledge documents");
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& o = list[i];
    if (o.is_null()) {
      // A null element still takes a place in the result, as a document with an empty id, so
      // positions match the server's list.
      docs.emplace_back();
      continue;
    }
    if (!o.is_object()) throw core::OpError("knowledge document " + std::to_string(i) + " is not an object");
    KnowledgeDoc doc;
    doc.id = textMember(o, "id", i);
    doc.title = textMember(o, "title", i);
    doc.source_type = textMember(o, "source_type", i);
    doc.original_filename = textMember(o, "original_filename", i);
    doc.file_url = textMember(o, "file_url", i);
    doc.markdown_content = textMember(o, "markdown_content", i);
    doc.created_at = textMember(o, "created_at", i);
    // A missing or null user leaves the field unset, while an empty object gives a user with an
    // empty name and zeros.
    if (const auto u = o.find("user"); u != o.end() && !u->is_null()) {
      if (!u->is_object()) throw core::OpError(docError(i, "user", "an object"));
      doc.user = KnowledgeDocUser{textMember(*u, "name", i), integerMember(*u, "grade", i),
                                  integerMember(*u, "class_num", i)};
    }
    docs.push_back(std::move(doc));
  }
  return docs;
}

}  // namespace kestrowan::knowledge
