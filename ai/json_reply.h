#pragma once
// Reading the model server's and the proxy's replies: a body may hold several JSON objects one
// after another, of which the blocking calls read the first.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kestrowan::ai {

struct FirstObject {
  std::optional<base::Json> object;  // set when the body starts with a JSON object
  std::string error;                 // why it could not be read otherwise
};

// Brackets counted outside strings, resumable: text that arrives in pieces is looked at once.
struct BracketScan {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;

  // Scans text[from..]: one past the bracket that brings the depth back to zero, or npos when
  // the text ends first (the state then carries on with the next piece).
  size_t scan(std::string_view text, size_t from);
};

// One past the brace that closes the object (or array) opening at `begin`, found by counting
// brackets outside strings; npos when the text ends first. Nothing is parsed.
size_t jsonObjectEnd(std::string_view text, size_t begin);

// The first JSON value of the body, which must be an object; what follows it is not read.
FirstObject readFirstJsonObject(std::string_view body);

// `response` when it is a non-empty text, else `message`.`content` when that is a text (empty or
// not); nullopt when neither is there.
std::optional<std::string> replyText(const base::Json& reply);

// The body's `error` text when it is a JSON object with a non-empty one; else the default text
// when that is not empty; else a general Korean message.
std::string parseErrorBody(std::string_view body, const std::string& default_text);

}  // namespace kestrowan::ai
