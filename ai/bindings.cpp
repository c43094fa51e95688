/*
 * Registers methods of the AI services under fixed text names, so that a caller can run them by
 * name with JSON arguments. The binder is given pointers to members of services, so that object
 * must outlive every call made through the binder. Callers depend on the strings, so renaming a
 * C++ method does not call for changing its string.
 */
#include "ai/bindings.h"

namespace kestrowan::ai {

void bindAiOperations(core::Binder& binder, AiServices& services) {
  // The tiered form takes model, prompt, tier and task type; the plain form below takes only the
  // first two.
  binder.bind("GenerateAISyncTiered", &BlockingGeneration::GenerateAISyncTiered, &services.blocking);
  binder.bind("GenerateAISync", &BlockingGeneration::GenerateAISync, &services.blocking);
  binder.bind("GetLocalModelsDetail", &LocalModels::GetLocalModelsDetail, &services.local_models);
  binder.bind("GetLocalModels", &LocalModels::GetLocalModels, &services.local_models);
  // Stream calls return no text: it arrives later as events.
  binder.bind("GenerateAIStreamTiered", &StreamGeneration::GenerateAIStreamTiered, &services.streams);
  binder.bind("GenerateAIStream", &StreamGeneration::GenerateAIStream, &services.streams);
  binder.bind("CancelAIGenerate", &StreamGeneration::CancelAIGenerate, &services.streams);
  binder.bind("SaveAILog", &AiLog::SaveAILog, &services.log);
  binder.bind("GetAILogs", &AiLog::GetAILogs, &services.log);
  binder.bind("DeleteAILog", &AiLog::DeleteAILog, &services.log);
  binder.bind("CheckOllama", &OllamaControl::CheckOllama, &services.ollama);
  binder.bind("InstallOllama", &OllamaControl::InstallOllama, &services.ollama);
  binder.bind("StartOllama", &OllamaControl::StartOllama, &services.ollama);
  binder.bind("StopOllama", &OllamaControl::StopOllama, &services.ollama);
  binder.bind("DeleteLocalModel", &OllamaControl::DeleteLocalModel, &services.ollama);
  binder.bind("PullModel", &OllamaControl::PullModel, &services.ollama);
  binder.bind("ExtractKeywordsLocalAI", &OllamaControl::ExtractKeywordsLocalAI, &services.ollama);
}

}  // namespace kestrowan::ai
