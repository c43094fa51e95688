/*
 * Fetches the files of a job in list order and reports through log lines alone. run is the outer
 * barrier against exceptions, runAll looks the folder up once and walks the documents, and
 * downloadOne takes one document from the name check to the final commit. A failed download is
 * logged and the loop goes on, whereas an exception ends the whole job. The cancel token is looked
 * at between documents and also handed to the request.
 */
#include "knowledge/knowledge_downloader.h"

#include <optional>

#include "base/log.h"
#include "base/whole_file.h"
#include "knowledge/knowledge_files.h"
#include "knowledge/log_quote.h"

namespace kestrowan::knowledge {
namespace {

std::string withoutTrailingSlash(std::string base) {
  // The encoded path brings its own leading slash, so a base ending in "/" and a path "/f/1" must
  // not give "//f/1".
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

bool hasControlBytes(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}


}  // namespace

void KnowledgeDownloader::run(const DownloadJob& job) {
  try {
    runAll(job);
  } catch (const std::exception& e) {
    base::logf("[SyncKnowledge] Recovered from panic in background file download: {}", e.what());
  } catch (...) {
    base::logLine("[SyncKnowledge] Recovered from panic in background file download: unknown failure");
  }
}

void KnowledgeDownloader::runAll(const DownloadJob& job) {
  const std::filesystem::path dir = dir_();
  base::logf("[SyncKnowledge] Starting background file download to directory: {}", dir.string());
  for (const auto& doc : job.docs) {
    if (cancel_ && cancel_->cancelled()) break;
    if (doc.file_url.empty()) continue;
    downloadOne(doc, dir, job);
  }
  base::logLine("[SyncKnowledge] Background sync completed.");
}

void KnowledgeDownloader::downloadOne(const KnowledgeDoc& doc, const std::filesystem::path& dir,
                                      const DownloadJob& job) {
  const auto name = knowledgeFileName(doc.id, getSafeExt(doc.original_filename, doc.file_url));
  if (!name) {
    // The server names the file; a name that leaves the folder is never written.
    base::logf("[SyncKnowledge] Skipping download for document {}: not a plain file name", quoteText(doc.id));
    return;
  }
  const std::filesystem::path target = dir / *name;
  std::error_code ec;
  const auto st = std::filesystem::status(target, ec);
  // A status that cannot be read, for example for lack of permission, counts as existing. Only a
  // plain "no such file" leads on to a download.
  if (std::filesystem::exists(st) || (ec && ec != std::errc::no_such_file_or_directory)) {
    base::logf("[SyncKnowledge] File already exists: {}", target.string());
    return;
  }

  const std::string url = withoutTrailingSlash(job.api_base) + encodeFilePath(doc.file_url);
  base::logf("[SyncKnowledge] Checking download for {} -> URL: {}", doc.original_filename, url);
  // The document's path is already percent-encoded, so control bytes in the URL can come only from
  // the base.
  if (hasControlBytes(job.api_base)) {
    base::logf("[SyncKnowledge] Failed to create request for '{}' (URL: {}): invalid control character in URL",
               doc.original_filename, url);
    return;
  }

  // Written beside the target and renamed over it only when whole, by the one safe writer.
  std::optional<base::FileReplacement> part;
  bool receiving = false;
  std::optional<std::string> create_error;
  base::HttpRequest request;
  request.url = url;
  request.timeout = timeout_;
  request.cancel = cancel_;
  // A mirrored document is a file the school server accepted, so it is no larger than its uploads.
  request.max_body = base::kMaxFileReplyBytes;
  if (!job.token.empty()) request.headers.emplace_back("Authorization", "Bearer " + job.token);
  // The temporary file is opened for a 200 alone. With another status receiving stays false,
  // nothing is created, and the code falls through to the last log lines.
  request.stream_if_status = [&](int status) {
    if (status != 200) return false;
    receiving = true;
    part.emplace(target, 0600);
    if (part->failed()) create_error = part->error();
    return true;
  };
  // part is dereferenced here, so a chunk may arrive only after the callback above has returned
  // true.
  request.on_body = [&](std::string_view chunk) { return !create_error && part->write(chunk); };
  const auto response = http_.send(request);

  // Must come before the receiving check, because receiving is already true when creation fails.
  if (create_error) {
    base::logf("[SyncKnowledge] Could not create local file '{}': {}", target.string(), *create_error);
    return;
  }
  if (receiving) {
    // The file's own error is preferred over the response's, as a refused write may also end the
    // transfer. With either one set, commit is not reached.
    const std::string copy_error = part->failed() ? part->error() : response.error;
    if (!copy_error.empty()) {
      base::logf("[SyncKnowledge] Could not copy body '{}': {}", target.string(), copy_error);
      return;
    }
    if (!part->commit()) {
      base::logf("[SyncKnowledge] Could not copy body '{}': {}", target.string(), part->error());
      return;
    }
    base::logf("[SyncKnowledge] Successfully downloaded: {}", target.string());
    return;
  }
  if (!response.ok()) {
    base::logf("[SyncKnowledge] Download failed for '{}': {}", doc.original_filename, response.error);
    return;
  }
  base::logf("[SyncKnowledge] Download HTTP {} for '{}'", response.status, doc.original_filename);
}

}  // namespace kestrowan::knowledge
