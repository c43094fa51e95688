#pragma once
// The installed local models, as the local model server lists them, with a cache in the settings
// table that holds for the calendar month it was fetched in.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ai/local_model_server.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"
#include "core/app_settings.h"

namespace kestrowan::ai {

inline constexpr const char* kTagsCacheMonthKey = "ollama_tags_cache_month";
inline constexpr const char* kTagsCacheValueKey = "ollama_tags_cache_value";
inline constexpr std::chrono::milliseconds kTagsTimeout{3000};

struct LocalModelInfo {
  std::string name;
  int64_t size = 0;
  std::string modified_at;
};

KESTROWAN_RECORD(LocalModelInfo, name, size, modified_at)

// "YYYY-MM" of the local clock now.
std::string currentLocalMonth();

class LocalModels {
 public:
  using MonthClock = std::function<std::string()>;

  LocalModels(base::HttpClient& http, const LocalModelServer& server, const core::AppSettings& settings,
              MonthClock month = currentLocalMonth, std::chrono::milliseconds tags_timeout = kTagsTimeout)
      : http_(http), server_(server), settings_(settings), month_(std::move(month)), tags_timeout_(tags_timeout) {}

  // This month's non-empty cache; else the server's list (cached when not empty); else, when the
  // server cannot be read, whatever list is cached; else nothing.
  std::vector<LocalModelInfo> GetLocalModelsDetail();
  // The names of GetLocalModelsDetail, in order.
  std::vector<std::string> GetLocalModels();

 private:
  base::HttpClient& http_;
  const LocalModelServer& server_;
  const core::AppSettings& settings_;
  MonthClock month_;
  std::chrono::milliseconds tags_timeout_;
};

}  // namespace kestrowan::ai
