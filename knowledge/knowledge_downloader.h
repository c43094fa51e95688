#pragma once
// The background half of a knowledge sync: each attached file fetched once, one at a time, into
// the knowledge folder through a temporary file that is renamed only when whole.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "knowledge/knowledge_doc.h"

namespace kestrowan::knowledge {

inline constexpr std::chrono::milliseconds kDownloadTimeout{10 * 60 * 1000};

struct DownloadJob {
  std::vector<KnowledgeDoc> docs;
  std::string api_base;
  std::string token;
};

class KnowledgeDownloader {
 public:
  KnowledgeDownloader(base::HttpClient& http, std::function<std::filesystem::path()> dir,
                      std::shared_ptr<base::CancelToken> cancel, std::chrono::milliseconds timeout = kDownloadTimeout)
      : http_(http), dir_(std::move(dir)), cancel_(std::move(cancel)), timeout_(timeout) {}

  // Never throws; every outcome is a "[SyncKnowledge]" log line.
  void run(const DownloadJob& job);

 private:
  void runAll(const DownloadJob& job);
  void downloadOne(const KnowledgeDoc& doc, const std::filesystem::path& dir, const DownloadJob& job);

  base::HttpClient& http_;
  std::function<std::filesystem::path()> dir_;
  std::shared_ptr<base::CancelToken> cancel_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kestrowan::knowledge
