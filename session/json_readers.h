#pragma once
// Small readers over a parsed JSON object that never throw; a missing object counts as empty.
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kestrowan::session {

// The member when it is a JSON object, otherwise nullptr.
const base::Json* getMapValue(const base::Json* object, std::string_view key);
// The member when it is a JSON string, otherwise "" (a number gives "").
std::string getStringValue(const base::Json* object, std::string_view key);
// The member when it is a number, cut toward zero (3.9 gives 3) and held to int's range;
// any other value or a missing member gives 0.
int getIntValue(const base::Json* object, std::string_view key);
// The first value that is not blank after trimming, returned untrimmed; "" when none.
std::string firstNonEmpty(std::initializer_list<std::string_view> values);

}  // namespace kestrowan::session
