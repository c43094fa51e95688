/*
 * Stateless rules that the generation paths consult: exact name checks for models and task types,
 * the hints written into a proxy body, the reading of a proxy's reply, and the pick of a local
 * model. The last one builds on containsAny.
 */
#include "ai/routing.h"

#include <array>

#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

constexpr std::array<std::string_view, 3> kPIITaskTypes = {"student_record", "student_evaluation",
                                                           "counsel_opinion"};

}  // namespace

bool isCloudModel(std::string_view model) { return model == kCloudModelStandard || model == kCloudModelPremium; }

bool isPIITaskType(std::string_view task_type) {
  for (const auto t : kPIITaskTypes) {
    if (t == task_type) return true;
  }
  return false;
}

void applyAIHints(base::Json& body, std::string_view tier, std::string_view task_type) {
  // task_type before tier, so a fresh body lists its keys in name order.
  if (!task_type.empty()) body["task_type"] = std::string(task_type);
  body["tier"] = tier.empty() ? std::string(kTierStandard) : std::string(tier);
}

bool shouldFallbackLocal(const base::Json& reply) {
  if (!reply.is_object()) return false;
  // The type is checked before the value is read, so a text "true" or a 1 does not count. A false
  // flag does not decide either; `ai_mode` is still looked at.
  if (const auto it = reply.find("should_fallback_local"); it != reply.end() && it->is_boolean() && it->get<bool>()) {
    return true;
  }
  const auto mode = reply.find("ai_mode");
  return mode != reply.end() && mode->is_string() && mode->get<std::string>() == "local_secure";
}

bool containsAny(std::string_view text, const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    if (!entry.empty() && text.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

std::string chooseFallbackModel(const std::vector<std::string>& installed) {
  // Matched with case, and the installed order wins over this one: "mistral:7b" listed before
  // "qwen2.5:1.5b" is chosen.
  static const std::vector<std::string> kPreferred = {"qwen2.5", "eeve", "mistral"};
  for (const auto& name : installed) {
    if (containsAny(name, kPreferred)) return name;
  }
  // An unnamed record (the server listed a null) is no model to run on; the result is never empty.
  for (const auto& name : installed) {
    // Lowercased first, so "EXAONE-3.5" is passed over too.
    if (!name.empty() && base::toLowerAscii(name).find("exaone") == std::string::npos) return name;
  }
  return kLastResortLocalModel;
}

}  // namespace kestrowan::ai
