#pragma once
// Answers that carry data (JSON) rather than prose. The one-line proofreading pass would turn
// them into a sentence, so it never runs on them.
#include <string_view>

namespace kestrowan::ai {

// True when the answer is a JSON object or array, alone or inside a Markdown code fence, or when
// it holds one within prose the way the callers cut it out (first "{" to last "}", or first "["
// to last "]" around a list of objects).
bool isStructuredAnswer(std::string_view answer);

}  // namespace kestrowan::ai
