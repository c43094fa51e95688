/*
 * Checks the address parser with a table of values and their expected base addresses, then the two
 * constructors of LocalModelServer, one reading the environment and one given an address.
 */
#include "ai/local_model_server.h"

#include <gtest/gtest.h>

#include "core/test_profile.h"

namespace kestrowan::ai {
namespace {

TEST(LocalModelServer, OllamaHostIsReadAsTheServersOwnToolReadsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "http://localhost:11434"},
      {"   ", "http://localhost:11434"},
      {"127.0.0.5:12000", "http://127.0.0.5:12000"},
      {"127.0.0.5", "http://127.0.0.5:11434"},
      {"\"127.0.0.5:12000\"", "http://127.0.0.5:12000"},
      {"http://127.0.0.5", "http://127.0.0.5:80"},
      {"https://models.example", "https://models.example:443"},
      {"http://127.0.0.5:12000/ollama/", "http://127.0.0.5:12000/ollama"},
      {"0.0.0.0", "http://0.0.0.0:11434"},
      {":12000", "http://127.0.0.1:12000"},
      {"[::1]:12000", "http://[::1]:12000"},
      {"::1", "http://[::1]:11434"},
      {"localhost:99999", "http://localhost:11434"},
      {"localhost:abc", "http://localhost:11434"},
  };
  for (const auto& [value, base] : cases) EXPECT_EQ(parseOllamaHost(value), base) << value;
}

TEST(LocalModelServer, TakesTheAddressFromTheEnvironment) {
  {
    core::test_support::ScopedEnv env(kOllamaHostVariable, "127.0.0.9:4321");
    EXPECT_EQ(LocalModelServer().url(kPathChat), "http://127.0.0.9:4321/api/chat");
  }
  // The block above has ended its override by now, so this one starts from the surrounding
  // environment. The explicit address below loses its trailing slash, or the URL would hold
  // "//api".
  core::test_support::ScopedEnv unset(kOllamaHostVariable, std::nullopt);
  EXPECT_EQ(LocalModelServer().baseUrl(), "http://localhost:11434");
  EXPECT_EQ(LocalModelServer("http://127.0.0.1:5/").url(kPathTags), "http://127.0.0.1:5/api/tags");
}

}  // namespace
}  // namespace kestrowan::ai
