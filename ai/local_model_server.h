#pragma once
// Where the local model server (Ollama) listens, kept in one place. The address is
// "http://localhost:11434" unless OLLAMA_HOST names another, read the way the server's own
// command-line tool reads it.
#include <string>
#include <string_view>

namespace kestrowan::ai {

inline constexpr const char* kDefaultLocalModelServer = "http://localhost:11434";
inline constexpr const char* kOllamaHostVariable = "OLLAMA_HOST";

inline constexpr const char* kPathChat = "/api/chat";
inline constexpr const char* kPathGenerate = "/api/generate";
inline constexpr const char* kPathTags = "/api/tags";
inline constexpr const char* kPathDelete = "/api/delete";
inline constexpr const char* kPathEmbeddings = "/api/embeddings";

// The base address an OLLAMA_HOST value names ("host", "host:port", "scheme://host:port/path",
// IPv6 in brackets); a blank value gives the default address.
std::string parseOllamaHost(std::string_view value);

class LocalModelServer {
 public:
  // From OLLAMA_HOST as it is set now.
  LocalModelServer();
  explicit LocalModelServer(std::string base_url);

  const std::string& baseUrl() const { return base_url_; }
  std::string url(std::string_view path) const { return base_url_ + std::string(path); }

 private:
  std::string base_url_;
};

}  // namespace kestrowan::ai
