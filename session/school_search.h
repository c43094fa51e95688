#pragma once
// Schools by name from the NEIS open-data register, with the built-in test school first when the
// query names the product or says "테스트".
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"

namespace kestrowan::session {

struct SchoolResult {
  std::string name;
  std::string code;
  std::string address;
  std::string region;
};

KESTROWAN_RECORD(SchoolResult, name, code, address, region)

SchoolResult testSchool();

// The service key and base address; settings NEIS_API_KEY and NEIS_API_BASE_URL.
struct NeisConfig {
  std::string key;
  std::string base_url;
  std::chrono::milliseconds timeout{5000};
};

inline constexpr char kDefaultNeisKey[] = "5a3c9d07b2e48f16c0d5a7e93b4f2c81";
inline constexpr char kDefaultNeisBaseUrl[] = "https://open.neis.go.kr";

// Read on every call, so a value from .env loaded at start is seen.
NeisConfig neisConfigFromEnvironment();

// A query value as a form encodes it: a blank becomes "+", reserved bytes %XX.
std::string queryEscape(std::string_view text);

class SchoolSearch {
 public:
  explicit SchoolSearch(base::HttpClient& http, std::function<NeisConfig()> config = neisConfigFromEnvironment);

  // Bound; a failure is a returned error.
  std::vector<SchoolResult> SearchSchool(const std::string& query);

 private:
  base::HttpClient& http_;
  std::function<NeisConfig()> config_;
};

}  // namespace kestrowan::session
