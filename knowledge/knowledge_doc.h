#pragma once
// One school knowledge document as the server sends it and as the local mirror returns it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/record.h"

namespace kestrowan::knowledge {

struct KnowledgeDocUser {
  std::string name;
  int64_t grade = 0;
  int64_t class_num = 0;
};

struct KnowledgeDoc {
  std::string id;
  std::string title;
  std::string source_type;
  std::string original_filename;
  std::string file_url;
  std::string markdown_content;
  std::string created_at;
  std::optional<KnowledgeDocUser> user;  // left out of the JSON when absent
};

KESTROWAN_RECORD(KnowledgeDocUser, name, grade, class_num)
KESTROWAN_RECORD(KnowledgeDoc, id, title, source_type, original_filename, file_url, markdown_content, created_at,
                 (user, omitted))

// The server's list; other keys are ignored, null members take their zero value. Throws
// core::OpError when the text is not a list of documents.
std::vector<KnowledgeDoc> parseKnowledgeDocs(std::string_view docs_json);

}  // namespace kestrowan::knowledge
