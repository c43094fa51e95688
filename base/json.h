#pragma once
// The project's JSON type keeps keys in insertion order, so records serialise with their keys in
// the order their types declare.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::base {

using Json = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused before any value is built: building,
// copying or writing such a value recurses once per level and ends the program.
inline constexpr size_t kMaxJsonDepth = 512;
// An object of more members than this is refused the same way, before anything is built: far
// above any object a peer or the page sends, and it keeps a hostile reply's cost linear.
inline constexpr size_t kMaxJsonObjectMembers = 10000;

// Parses text; nullopt when it is not JSON, nests deeper than kMaxJsonDepth or holds an object
// of more than kMaxJsonObjectMembers members.
std::optional<Json> parseJson(std::string_view text);

// Parses text; throws Json::parse_error when parseJson would give nothing (for readers that
// pass the parser's own message on).
Json parseJsonOrThrow(std::string_view text);

// Compact JSON text with non-ASCII characters kept as UTF-8; invalid UTF-8 is replaced, never thrown.
std::string dumpJson(const Json& value);

// Appends `text` as a JSON string literal, written exactly as dumpJson writes it; for building
// large arrays without a Json tree in between.
void appendJsonString(std::string& out, std::string_view text);

// Appends a number exactly as dumpJson writes it (null for a value that is not finite).
void appendJsonNumber(std::string& out, double value);

// JSON text an operation wrote itself, handed to the page as it stands: a long list goes out
// without a Json tree built in between.
struct JsonText {
  std::string text;
};

// The text of a parser failure without the library's "[json.exception...]" prefix and without
// the slice of input it echoes, which may hold personal data.
std::string parserErrorText(const std::exception& e);

// Field readers that never throw: a missing or differently typed field gives the fallback.
std::string jsonString(const Json& object, std::string_view key, std::string fallback = "");
long long jsonInt(const Json& object, std::string_view key, long long fallback = 0);
bool jsonBool(const Json& object, std::string_view key, bool fallback = false);

// Strict readers for records decoded from a peer: an absent or null field leaves `out` as it is
// and succeeds; a field of another type fails (false), so the caller can refuse the whole record.
bool readTextField(const Json& object, std::string_view key, std::string& out);
bool readBoolField(const Json& object, std::string_view key, bool& out);

}  // namespace kestrowan::base
