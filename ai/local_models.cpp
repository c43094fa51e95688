/*
 * Lists the installed models from a settings cache or from the server's tags reply, both decoded
 * by the same strict reader. A non-empty cache stored under the current month answers without a
 * request. Otherwise the server is asked, and a readable, non-empty list replaces the cache. If
 * the reply cannot be read, the cached list is used whatever its month.
 */
#include "ai/local_models.h"

#include <ctime>
#include <optional>
#include <utility>

namespace kestrowan::ai {
namespace {

// A list of model records; nullopt when the value is no list of such records. Missing keys take
// their zero value, keys of the wrong type spoil the list.
std::optional<std::vector<LocalModelInfo>> decodeModels(const base::Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<LocalModelInfo> out;
  for (const auto& e : value) {
    // A null entry counts as a record with zero values, so the list keeps its length.
    if (e.is_null()) {
      out.emplace_back();
      continue;
    }
    if (!e.is_object()) return std::nullopt;
    LocalModelInfo m;
    if (auto it = e.find("name"); it != e.end() && !it->is_null()) {
      if (!it->is_string()) return std::nullopt;
      m.name = it->get<std::string>();
    }
    if (auto it = e.find("size"); it != e.end() && !it->is_null()) {
      // Only whole numbers pass: a size of 5.0 or "5" makes the entire list unreadable, not just
      // this entry.
      if (!it->is_number_integer()) return std::nullopt;
      m.size = it->get<int64_t>();
    }
    if (auto it = e.find("modified_at"); it != e.end() && !it->is_null()) {
      if (!it->is_string()) return std::nullopt;
      m.modified_at = it->get<std::string>();
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::optional<std::vector<LocalModelInfo>> decodeCached(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto parsed = base::parseJson(text);
  if (!parsed) return std::nullopt;
  return decodeModels(*parsed);
}

base::Json encodeModels(const std::vector<LocalModelInfo>& models) {
  base::Json out = base::Json::array();
  for (const auto& m : models) out.push_back(m);
  return out;
}

}  // namespace

std::string currentLocalMonth() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Room for "2025-03", seven characters and the terminator.
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m", &local);
  return buf;
}

std::vector<LocalModelInfo> LocalModels::GetLocalModelsDetail() {
  // Read once, so the comparison and the later write use the same month even if the request runs
  // past midnight on its last day.
  const std::string month = month_();
  const std::string cached_text = settings_.getAppSetting(kTagsCacheValueKey);
  const auto cached = decodeCached(cached_text);
  if (settings_.getAppSetting(kTagsCacheMonthKey) == month && cached && !cached->empty()) return *cached;

  const auto response = http_.get(server_.url(kPathTags), tags_timeout_);
  if (response.ok()) {
    if (auto reply = base::parseJson(response.body); reply && reply->is_object()) {
      const auto it = reply->find("models");
      std::optional<std::vector<LocalModelInfo>> models;
      // A reply object without a list means no models, which is an answer and not a failure, so
      // the old cache is not used.
      if (it == reply->end() || it->is_null()) {
        models.emplace();
      } else {
        models = decodeModels(*it);
      }
      if (models) {
        // The list is written before its month: if the program stops in between, the new list sits
        // under the old month and is just fetched again.
        if (!models->empty()) {
          // Failures to write only cost a later request.
          (void)settings_.setAppSetting(kTagsCacheValueKey, base::dumpJson(encodeModels(*models)));
          (void)settings_.setAppSetting(kTagsCacheMonthKey, month);
        }
        return *models;
      }
    }
  }
  return cached ? *cached : std::vector<LocalModelInfo>{};
}

std::vector<std::string> LocalModels::GetLocalModels() {
  std::vector<std::string> names;
  for (const auto& m : GetLocalModelsDetail()) names.push_back(m.name);
  return names;
}

}  // namespace kestrowan::ai
