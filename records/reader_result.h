#pragma once
// How the record readers answer the page: [] when the store is missing or the query failed,
// null when the query ran and found nothing, else the list.
#include <optional>
#include <vector>

#include "base/json.h"
#include "core/store.h"

namespace kestrowan::records {

template <typename Row>
base::Json readerResult(const std::optional<std::vector<Row>>& rows) {
  if (!rows) return base::Json::array();
  if (rows->empty()) return nullptr;
  base::Json list = base::Json::array();
  for (const Row& row : *rows) list.push_back(row);
  return list;
}

// A row with NULL in one of its first `columns` columns cannot be read and is left out.
inline bool anyNull(const core::Statement& stmt, int columns) {
  for (int i = 0; i < columns; ++i) {
    if (stmt.isNull(i)) return true;
  }
  return false;
}

}  // namespace kestrowan::records
