// Masking a 2,000-character prompt against a class of 35 students, and restoring the answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ai/name_masking.h"
#include "base/utf8_text.h"

namespace {

using kestrowan::ai::maskPrompt;
using kestrowan::ai::restorePrompt;

// Seven family names times five given names make the 35, grouped by family name: index 0 is 김민준
// and index 5 is 이민준.
std::vector<std::string> classNames() {
  const std::vector<std::string> family = {"김", "이", "박", "최", "정", "강", "조"};
  const std::vector<std::string> given = {"민준", "서연", "도윤", "하은", "지호"};
  std::vector<std::string> names;
  for (const auto& f : family) {
    for (const auto& g : given) names.push_back(f + g);
  }
  return names;  // 35 names
}

// About 2,000 characters of remark-like text naming a dozen of the students.
std::string prompt(const std::vector<std::string>& names) {
  const std::string filler = "학생은 수업 시간에 적극적으로 참여하며 친구들과 협력하는 태도가 돋보임. ";
  std::string text;
  size_t i = 0;
  while (kestrowan::base::runeCount(text) < 2000) {
    // The index runs 0, 3, 6, 9 and then starts over, so these four names take turns.
    text += names[(i * 3) % 12] + filler;
    ++i;
  }
  // The loop stops only after passing the limit, by up to one sentence, so the text is cut to
  // exactly 2,000 characters, counted as runes and not bytes.
  return kestrowan::base::truncateRunes(text, 2000);
}

void BM_MaskPrompt(benchmark::State& state) {
  // Names and text are prepared outside the loop, so only the masking is timed.
  const auto names = classNames();
  const auto text = prompt(names);
  for (auto _ : state) {
    auto masked = maskPrompt(text, names);
    // Marks the result as used; otherwise the optimizer might drop the work being measured.
    benchmark::DoNotOptimize(masked);
  }
}
BENCHMARK(BM_MaskPrompt)->Unit(benchmark::kMicrosecond);

void BM_RestorePrompt(benchmark::State& state) {
  const auto names = classNames();
  // Masked once before timing starts, so every pass restores from the same text and map.
  const auto masked = maskPrompt(prompt(names), names);
  for (auto _ : state) {
    auto restored = restorePrompt(masked.text, masked.restore_map);
    benchmark::DoNotOptimize(restored);
  }
}
BENCHMARK(BM_RestorePrompt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
