/*
 * Checks a model name in order, from empty to leading hyphen to allowed characters, and returns
 * the first problem found.
 */
#include "ai/model_name.h"

#include <algorithm>

namespace kestrowan::ai {
namespace {

bool tagCharacter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_' || c == ':' || c == '/';
}

}  // namespace

std::optional<std::string> modelNameProblem(const std::string& name) {
  if (name.empty()) return "모델 이름이 비어 있습니다";
  if (name.front() == '-') return "모델 이름은 '-'로 시작할 수 없습니다";
  // Non-ASCII letters fail here, since each of their UTF-8 bytes is above the ASCII ranges.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return tagCharacter(static_cast<unsigned char>(c)); })) {
    return "모델 이름에는 영문자, 숫자와 . - _ : / 만 쓸 수 있습니다";
  }
  return std::nullopt;
}

}  // namespace kestrowan::ai
