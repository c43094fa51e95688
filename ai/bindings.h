#pragma once
#include "ai/ai_services.h"
#include "core/binder.h"

namespace kestrowan::ai {

// Registers the AI engine's bound operations.
void bindAiOperations(core::Binder& binder, AiServices& services);

}  // namespace kestrowan::ai
