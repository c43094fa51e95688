#include "knowledge/local_rag.h"

#include <malloc.h>

#include <cmath>

#include "knowledge/vector_scan.h"

namespace kestrowan::knowledge {
namespace {

constexpr size_t kDecodeBatch = 8192;

}  // namespace

LocalRAG::LocalRAG(std::unique_ptr<core::Store> db, std::unique_ptr<core::Store> reader, EmbeddingSource& embedder,
                   std::vector<std::unique_ptr<core::Store>> searchers, std::function<void()> before_load)
    : db_(std::move(db)),
      reader_(std::move(reader)),
      searchers_(std::move(searchers), *db_),
      embedder_(embedder),
      before_load_(std::move(before_load)),
      cachedChunks_(std::make_shared<const ChunkSnapshot>()),
      reload_thread_([this](std::stop_token stop) { reloadLoop(stop); }) {}

LocalRAG::~LocalRAG() {
  waitForReloads();
  reload_thread_.request_stop();
}

std::shared_ptr<const ChunkSnapshot> LocalRAG::snapshot() const {
  std::shared_lock lock(mu_);
  return cachedChunks_;
}

void LocalRAG::warmUpRAGCache() {
  std::lock_guard serial(reload_mu_);
  auto next = std::make_shared<ChunkSnapshot>();
  // A batch's stored forms side by side in one buffer, kept from batch to batch: no allocation
  // per row, and the memory is touched once.
  std::string bytes;
  std::vector<size_t> ends;
  size_t decoded = 0;
  auto decodeBatch = [&] {
    std::vector<std::string_view> blobs;
    blobs.reserve(ends.size());
    for (size_t i = 0, at = 0; i < ends.size(); at = ends[i++]) blobs.emplace_back(bytes.data() + at, ends[i] - at);
    decodeVectors(std::span(next->chunks).subspan(decoded), blobs, next->vectorBlocks.emplace_back());
    decoded += blobs.size();
    bytes.clear();
    ends.clear();
  };
  core::Store& source = reader_ ? *reader_ : *db_;
  try {
    source.with([&](core::Connection& c) {
      auto count = c.prepare("SELECT count(*) FROM rag_chunks");
      if (count.step()) next->chunks.reserve(static_cast<size_t>(count.integer(0)));
      auto stmt = c.prepare(
          "SELECT c.id, c.doc_id, c.doc_title, c.source_type, c.chunk_index, c.chunk_text, c.display_text, "
          "c.heading_context, e.embedding FROM rag_chunks c LEFT JOIN rag_embeddings e ON e.chunk_id = c.id");
      while (stmt.step()) {
        cachedChunk& ch = next->chunks.emplace_back();
        ch.id = stmt.text(0);
        ch.docID = stmt.text(1);
        ch.docTitle = stmt.text(2);
        ch.sourceType = stmt.text(3);
        ch.chunkIndex = stmt.integer(4);
        ch.chunkText = stmt.text(5);
        ch.displayText = stmt.text(6);
        ch.headingContext = stmt.text(7);
        if (!stmt.isNull(8)) bytes += stmt.blob(8);
        ends.push_back(bytes.size());
        // Decoded in batches so the stored texts of a large index are never all held at once.
        if (ends.size() == kDecodeBatch) decodeBatch();
      }
    });
  } catch (const core::StoreError&) {
    return;  // the cache stays as it was
  }
  decodeBatch();
  bytes = {};
  next->byId.reserve(next->chunks.size());
  for (size_t i = 0; i < next->chunks.size(); ++i) next->byId.emplace(next->chunks[i].id, i);
  std::shared_ptr<const ChunkSnapshot> published = std::move(next);
  std::unique_lock lock(mu_);
  cachedChunks_.swap(published);
  lock.unlock();
  {
    std::lock_guard count(queue_mu_);
    ++reloads_;
  }
  // The old list, possibly large, is freed here, outside the lock (unless a search still holds
  // it): its vector blocks go straight back to the system, and the heap its texts and the
  // stored forms read held is handed back too, so reloads after changes do not pile up.
  published.reset();
  ::malloc_trim(0);
}

uint64_t LocalRAG::requestReload() {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(queue_mu_);
    pending_ = true;
    ticket = ++asked_;
  }
  queue_cv_.notify_all();
  return ticket;
}

void LocalRAG::awaitServed(uint64_t ticket) {
  std::unique_lock lock(queue_mu_);
  queue_cv_.wait(lock, [&] { return served_ >= ticket; });
}

void LocalRAG::reloadInBackground() { requestReload(); }

bool LocalRAG::loading() const {
  std::lock_guard lock(queue_mu_);
  return served_ < asked_;
}

void LocalRAG::awaitLoads() {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(queue_mu_);
    ticket = asked_;
  }
  awaitServed(ticket);
}

void LocalRAG::reloadAndWait() { awaitServed(requestReload()); }

void LocalRAG::waitForReloads() {
  std::unique_lock lock(queue_mu_);
  queue_cv_.wait(lock, [this] { return !pending_ && !running_; });
}

size_t LocalRAG::reloadCount() const {
  std::lock_guard lock(queue_mu_);
  return reloads_;
}

void LocalRAG::reloadLoop(std::stop_token stop) {
  std::unique_lock lock(queue_mu_);
  while (queue_cv_.wait(lock, stop, [this] { return pending_; })) {
    // Taken before the read begins: a change written after this point asks again.
    pending_ = false;
    running_ = true;
    const uint64_t covers = asked_;
    lock.unlock();
    if (before_load_) before_load_();
    warmUpRAGCache();
    lock.lock();
    running_ = false;
    served_ = covers;
    queue_cv_.notify_all();
  }
}

std::shared_ptr<std::mutex> LocalRAG::documentLock(const std::string& docID) {
  std::lock_guard lock(doc_locks_mu_);
  for (auto it = doc_locks_.begin(); it != doc_locks_.end();) {
    it = it->second.expired() ? doc_locks_.erase(it) : std::next(it);
  }
  auto& slot = doc_locks_[docID];
  if (auto held = slot.lock()) return held;
  auto fresh = std::make_shared<std::mutex>();
  slot = fresh;
  return fresh;
}

}  // namespace kestrowan::knowledge
