#include "ai/bindings.h"

namespace kestrowan::ai {

void bindAiOperations(core::Binder& binder, AiServices& services) {
  binder.bind("GenerateAISyncTiered", &BlockingGeneration::GenerateAISyncTiered, &services.blocking);
  binder.bind("GenerateAISync", &BlockingGeneration::GenerateAISync, &services.blocking);
  binder.bind("GetLocalModelsDetail", &LocalModels::GetLocalModelsDetail, &services.local_models);
  binder.bind("GetLocalModels", &LocalModels::GetLocalModels, &services.local_models);
}

}  // namespace kestrowan::ai
