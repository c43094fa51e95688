/*
 * Reads the owner's aliases from the settings table and compares alias lists. A missing row, a
 * failing query and text that is no JSON array all end as the same empty list, so callers cannot
 * tell them apart.
 */
#include "core/owner_mark.h"

#include <algorithm>

#include "base/json.h"
#include "core/store.h"

namespace kestrowan::core {

std::vector<std::string> parseOwnerAliases(const std::string& text) {
  std::vector<std::string> aliases;
  const auto value = base::parseJson(text);
  if (!value || !value->is_array()) return aliases;
  for (const auto& item : *value) {
    if (item.is_string() && !item.get<std::string>().empty()) aliases.push_back(item.get<std::string>());
  }
  return aliases;
}

// Matches exact text; an empty list on either side gives false, so two unknown owners do not
// match.
bool shareAnAlias(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
}

std::vector<std::string> readOwnerMark(Connection& db) {
  try {
    Statement stmt = db.prepare("SELECT value FROM app_settings WHERE key = ?");
    stmt.bindAll(kLocalDataOwnerKey);
    return stmt.step() ? parseOwnerAliases(stmt.text(0)) : std::vector<std::string>{};
  } catch (const StoreError&) {
    return {};
  }
}

}  // namespace kestrowan::core
