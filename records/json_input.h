#pragma once
// Reading the JSON texts that the page and the server lists hand to the records operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kestrowan::records {

// Parses `text`; a text that is not JSON, or not a JSON object, throws core::OpError with the
// parser's message (without the echo of the input, which may hold phone numbers).
base::Json parseObjectText(std::string_view text);
// The same for a JSON array whose every element is an object.
base::Json parseObjectArrayText(std::string_view text);

// The member as a whole number when it is a JSON number (a fraction cut toward zero) that fits
// 64 bits; nullopt when missing, of another type or out of range.
std::optional<int64_t> wholeNumberField(const base::Json& object, std::string_view key);
// The member when it is a JSON number, else 0 (the same cut toward zero).
int64_t numberFieldOrZero(const base::Json& object, std::string_view key);
// The member when it is a JSON text, else empty.
std::string textField(const base::Json& object, std::string_view key);
// True only for the JSON value true.
bool trueField(const base::Json& object, std::string_view key);

// Any JSON value to an integer: integers give themselves, numbers with a fraction are cut toward
// zero, a text gives the decimal integer at its start ("3반" gives 3, "반" gives 0); anything else,
// and a value outside 64 bits, gives 0.
int64_t safeIntVal(const base::Json& value);
int64_t safeIntField(const base::Json& object, std::string_view key);

}  // namespace kestrowan::records
