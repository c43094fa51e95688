#pragma once
// The small decisions every generation path makes: cloud or local model, whether a task carries
// students' personal data, the hints a proxy request carries, and whether a proxy reply asks to
// go local. None of them keeps state.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kestrowan::ai {

inline constexpr const char* kCloudModelStandard = "gpt-4o-mini";
inline constexpr const char* kCloudModelPremium = "gpt-4o";
inline constexpr const char* kTierStandard = "standard";
// Used when no installed model fits.
inline constexpr const char* kLastResortLocalModel = "qwen2.5:1.5b";

// Exactly the two cloud names, byte for byte; every other name is a local model.
bool isCloudModel(std::string_view model);
// "student_record", "student_evaluation" and "counsel_opinion".
bool isPIITaskType(std::string_view task_type);
// Writes `tier` ("standard" when empty) and, when given, `task_type` into a proxy body.
void applyAIHints(base::Json& body, std::string_view tier, std::string_view task_type);
// True for `should_fallback_local` exactly true, else for `ai_mode` exactly "local_secure".
bool shouldFallbackLocal(const base::Json& reply);
// True at the first non-empty entry that occurs in the text; empty entries never match.
bool containsAny(std::string_view text, const std::vector<std::string>& entries);
// The local stand-in for a cloud model, chosen from the installed names in their order.
std::string chooseFallbackModel(const std::vector<std::string>& installed);

}  // namespace kestrowan::ai
