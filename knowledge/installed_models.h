#pragma once
// The local model server's installed names, read fresh (not the settings cache): the knowledge
// base's own model choices look at what is installed now.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ai/local_model_server.h"
#include "base/http_client.h"

namespace kestrowan::knowledge {

inline constexpr const char* kDefaultLocalModel = "qwen2.5:1.5b";
inline constexpr std::chrono::milliseconds kInstalledModelsTimeout{3000};

// nullopt when the request fails or the answer is no object whose `models` lists objects with
// a text `name`.
std::optional<std::vector<std::string>> readInstalledModelNames(base::HttpClient& http,
                                                                const ai::LocalModelServer& server,
                                                                std::chrono::milliseconds timeout);

// The first installed name holding "qwen2.5", else "eeve", else "mistral" (case-sensitive), else
// "qwen2.5:1.5b", also when the list could not be read.
std::string choosePreferredModel(const std::optional<std::vector<std::string>>& names);

}  // namespace kestrowan::knowledge
