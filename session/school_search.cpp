/*
 * Looks up schools by name over HTTP and flattens the JSON reply into records, with a built-in
 * entry first when the query contains one of three keywords. SearchSchool asks for a fresh
 * configuration on each call, builds the URL from escaped values and walks the reply down to its
 * row array. The built-in entry also decides how a failure ends: with it in the list, a transport
 * or parse failure returns the list; without it, an OpError is thrown.
 */
#include "session/school_search.h"

#include <cstdlib>

#include "base/utf8_text.h"
#include "core/op_error.h"

namespace kestrowan::session {

namespace {

constexpr size_t kPageSize = 50;

std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // The null test comes first because a string must not be built from a null pointer. A value of
  // blanks only counts as unset.
  const std::string trimmed = value ? base::trimSpace(value) : std::string();
  return trimmed.empty() ? fallback : trimmed;
}

SchoolResult fromRow(const base::Json& row) {
  return {base::jsonString(row, "SCHUL_NM"), base::jsonString(row, "SD_SCHUL_CODE"),
          base::jsonString(row, "ORG_RDNMA"), base::jsonString(row, "LCTN_SC_NM")};
}

}  // namespace

SchoolResult testSchool() {
  return {"케스트로완초등학교", "kestrowan_test", "서울특별시 마포구 케스로 12 (테스트 학교)", "서울"};
}

NeisConfig neisConfigFromEnvironment() {
  NeisConfig c;
  c.key = envOr("NEIS_API_KEY", kDefaultNeisKey);
  c.base_url = envOr("NEIS_API_BASE_URL", kDefaultNeisBaseUrl);
  while (!c.base_url.empty() && c.base_url.back() == '/') c.base_url.pop_back();
  return c;
}

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a negative UTF-8 byte would make the shift index kHex below zero.
  // For example, '&' is 0x26 and gives "%26".
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

SchoolSearch::SchoolSearch(base::HttpClient& http, std::function<NeisConfig()> config)
    : http_(http), config_(std::move(config)) {}

std::vector<SchoolResult> SchoolSearch::SearchSchool(const std::string& query) {
  std::vector<SchoolResult> results;
  const std::string lowered = base::toLowerAscii(query);
  for (const char* keyword : {"케스", "kes", "테스트"}) {
    if (lowered.find(keyword) != std::string::npos) {
      results.push_back(testSchool());
      break;
    }
  }
  const bool has_test_school = !results.empty();

  const NeisConfig config = config_();
  const std::string url = config.base_url + "/hub/schoolInfo?KEY=" + queryEscape(config.key) +
                          "&Type=json&pIndex=1&pSize=50&SCHUL_NM=" + queryEscape(query);
  const base::HttpResponse r = http_.get(url, config.timeout);
  // This covers transport failures only; the HTTP status is not looked at, so a 500 with a JSON
  // body is still read.
  if (!r.ok()) {
    if (has_test_school) return results;
    // The transport text names the address; the service key stays out of what the page shows.
    std::string error = r.error;
    const std::string key = queryEscape(config.key);
    // An empty key would be found at position 0 forever, hence the guard.
    for (size_t at; !key.empty() && (at = error.find(key)) != std::string::npos;) error.replace(at, key.size(), "***");
    throw core::OpError("NEIS API 연결 실패: " + error);
  }
  const auto parsed = base::parseJson(r.body);
  if (!parsed) {
    if (has_test_school) return results;
    throw core::OpError("NEIS 응답 파싱 실패");
  }
  if (!parsed->is_object()) return results;
  const auto info = parsed->find("schoolInfo");
  if (info == parsed->end() || !info->is_array() || info->size() < 2 || !(*info)[1].is_object()) return results;
  const auto rows = (*info)[1].find("row");
  if (rows == (*info)[1].end() || !rows->is_array()) return results;
  size_t taken = 0;
  for (const auto& row : *rows) {
    // Counted apart from results, so the built-in entry takes none of the 50 places.
    if (taken == kPageSize) break;
    if (!row.is_object()) continue;
    results.push_back(fromRow(row));
    ++taken;
  }
  return results;
}

}  // namespace kestrowan::session
