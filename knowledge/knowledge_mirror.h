#pragma once
// The school's knowledge documents mirrored into the secure store, with their attached files in
// the knowledge folder, so the teacher can read and open them without the server.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/background_tasks.h"
#include "base/http_client.h"
#include "core/secure_store.h"
#include "knowledge/document_index.h"
#include "knowledge/knowledge_doc.h"
#include "knowledge/knowledge_downloader.h"
#include "platform/opener.h"

namespace kestrowan::knowledge {

inline constexpr const char* kLocalDBNotInit = "local db not init";
inline constexpr const char* kNoLocalFile = "로컬에 다운로드된 파일이 없습니다 (동기화 지연 또는 오프라인 캐시 실패)";
inline constexpr const char* kUnsafeFileType = "보안상 열 수 없는 파일 형식입니다: ";

// Opened with the shell: documents and pictures only, never a program the server could name.
bool isOpenableExt(std::string_view ext);

struct KnowledgeMirrorDeps {
  const core::SecureStore& secure;
  base::HttpClient& http;
  platform::Opener& opener;
  DocumentIndex& index;
  // Empty: `knowledge_files` in the profile folder.
  std::filesystem::path dir;
  std::chrono::milliseconds download_timeout = kDownloadTimeout;
};

class KnowledgeMirror {
 public:
  explicit KnowledgeMirror(KnowledgeMirrorDeps deps);
  ~KnowledgeMirror();
  KnowledgeMirror(const KnowledgeMirror&) = delete;
  KnowledgeMirror& operator=(const KnowledgeMirror&) = delete;

  // Replaces the mirror in one transaction, then starts the file downloader without waiting.
  void SyncKnowledge(const std::string& docsJSON, const std::string& apiBase, const std::string& token);
  // Newest first; empty without a store or when the query fails.
  std::vector<KnowledgeDoc> GetLocalKnowledge() const;
  void OpenLocalKnowledgeFile(const std::string& docID, const std::string& filename);
  void DeleteLocalKnowledge(const std::string& docID);

  std::filesystem::path getKnowledgeDir() const;
  // Until the downloaders started so far have ended (tests).
  void waitForDownloads() { background_.waitIdle(); }

 private:
  const core::SecureStore& secure_;
  platform::Opener& opener_;
  DocumentIndex& index_;
  std::filesystem::path dir_;
  std::mutex syncKnowledgeMutex;
  std::shared_ptr<base::CancelToken> cancel_;
  KnowledgeDownloader downloader_;
  base::BackgroundTasks background_;  // last: joined before the rest goes
};

}  // namespace kestrowan::knowledge
