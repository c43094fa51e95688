/*
 * Asks the local model server for its tag list and turns the reply into names, from which a
 * separate step that does no I/O picks one by substring.
 */
#include "knowledge/installed_models.h"

#include "base/json.h"

namespace kestrowan::knowledge {

std::optional<std::vector<std::string>> readInstalledModelNames(base::HttpClient& http,
                                                                const ai::LocalModelServer& server,
                                                                std::chrono::milliseconds timeout) {
  // With no time left this counts as a failed read, and no request goes out.
  if (timeout.count() <= 0) return std::nullopt;
  const auto response = http.get(server.url(ai::kPathTags), timeout);
  if (!response.ok()) return std::nullopt;
  const auto reply = base::parseJson(response.body);
  if (!reply || !reply->is_object()) return std::nullopt;
  std::vector<std::string> names;
  const auto models = reply->find("models");
  // A missing or null list means nothing installed, an empty result rather than a failure.
  if (models == reply->end() || models->is_null()) return names;
  if (!models->is_array()) return std::nullopt;
  for (const auto& m : *models) {
    if (m.is_null()) {
      // An empty name keeps the entry's place and can match no preferred word.
      names.emplace_back();
      continue;
    }
    if (!m.is_object()) return std::nullopt;
    const auto name = m.find("name");
    if (name == m.end() || name->is_null()) {
      names.emplace_back();
    } else if (name->is_string()) {
      names.push_back(name->get<std::string>());
    } else {
      // One mistyped name discards those already gathered.
      return std::nullopt;
    }
  }
  return names;
}

std::string choosePreferredModel(const std::optional<std::vector<std::string>>& names) {
  if (!names) return kDefaultLocalModel;
  // Word order outranks list order: {"mistral:7b", "qwen2.5:3b"} gives "qwen2.5:3b".
  for (const char* word : {"qwen2.5", "eeve", "mistral"}) {
    for (const auto& name : *names) {
      if (name.find(word) != std::string::npos) return name;
    }
  }
  return kDefaultLocalModel;
}

}  // namespace kestrowan::knowledge
