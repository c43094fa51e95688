#include "ai/profanity_filter.h"

#include <re2/re2.h>

#include <array>
#include <memory>
#include <vector>

namespace kestrowan::ai {
namespace {

// Order matters: "개지랄" goes whole before "지랄" is looked for.
constexpr std::array<std::string_view, 13> kWords = {
    "시발", "씨발", "병신", "개새끼", "좆", "존나", "썅", "개지랄", "지랄", "엠창", "느금마", "머저리", "또라이",
};

struct WordPattern {
  std::string word;
  std::unique_ptr<RE2> pattern;  // null when the word would not compile; then matched as a substring
};

std::vector<WordPattern> buildPatterns() {
  RE2::Options options;
  options.set_literal(true);
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  std::vector<WordPattern> out;
  for (const auto word : kWords) {
    auto re = std::make_unique<RE2>(re2::StringPiece(word.data(), word.size()), options);
    out.push_back({std::string(word), re->ok() ? std::move(re) : nullptr});
  }
  return out;
}

void replaceAll(std::string& text, const std::string& word) {
  size_t pos = 0;
  while ((pos = text.find(word, pos)) != std::string::npos) {
    text.replace(pos, word.size(), kProfanityReplacement);
    pos += std::char_traits<char>::length(kProfanityReplacement);
  }
}

}  // namespace

std::string cleanProfanity(std::string_view text) {
  // Built once: RE2 objects are safe to share between threads for matching.
  static const std::vector<WordPattern> patterns = buildPatterns();
  std::string out(text);
  for (const auto& p : patterns) {
    if (p.pattern) {
      RE2::GlobalReplace(&out, *p.pattern, kProfanityReplacement);
    } else {
      replaceAll(out, p.word);
    }
  }
  return out;
}

}  // namespace kestrowan::ai
