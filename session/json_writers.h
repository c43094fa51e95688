#pragma once
// Members of a record's JSON that are left out when they hold nothing.
#include <string>

#include "base/json.h"

namespace kestrowan::session {

inline void putText(base::Json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

inline void putInt(base::Json& j, const char* key, int value) {
  if (value != 0) j[key] = value;
}

}  // namespace kestrowan::session
