#pragma once
// The retrieval engine: the open database, the in-memory copy of every indexed chunk with its
// vector, and the cache of question vectors.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/store.h"
#include "knowledge/embeddings.h"
#include "knowledge/large_block.h"
#include "knowledge/query_emb_cache.h"
#include "knowledge/search_connections.h"
#include "knowledge/vector_block.h"

namespace kestrowan::knowledge {

// Its texts are views into its segment's text blocks.
struct cachedChunk {
  std::string_view id;
  std::string_view docID;
  std::string_view docTitle;
  std::string_view sourceType;
  int64_t chunkIndex = 0;
  std::string_view chunkText;
  std::string_view displayText;
  std::string_view headingContext;
  // Into its snapshot's vector blocks; empty when the chunk has no vector.
  std::span<const double> embedding;
  // √Σb² of the embedding, taken once at reload in the order cosineSim takes it.
  double norm = 0;
};

// Chunks read together (a share of the full load, or one change's documents) with their
// vectors, in blocks of one allocation each. Never changed once made: snapshots share them.
struct ChunkSegment {
  std::vector<cachedChunk> chunks;
  std::vector<VectorBlock> vectorBlocks;
  std::vector<LargeBlock> textBlocks;  // every text of its chunks, back to back
};

// The chunk cache as one reload published it, never changed after. A change of a few documents
// builds the next one from it: their chunks left out, their new ones added, every other segment
// shared.
struct ChunkSnapshot {
  std::vector<const cachedChunk*> chunks;  // into `segments`
  std::unordered_map<std::string_view, size_t> byId;  // keys into the chunks' ids
  std::vector<std::shared_ptr<const ChunkSegment>> segments;
};

inline constexpr size_t kQueryCacheSize = 200;

class LocalRAG {
 public:
  // `reader`, a second connection to the same file, serves the reloads and `searchers`, further
  // ones that only read, the searches (one each), so that neither holds the connection the
  // writers and the status reads share; without them both use `db`.
  // `before_load`, when set, runs on the reload thread before each load there with the thread's
  // stop token (tests hold it).
  LocalRAG(std::unique_ptr<core::Store> db, std::unique_ptr<core::Store> reader, EmbeddingSource& embedder,
           std::vector<std::unique_ptr<core::Store>> searchers = {},
           std::function<void(const std::stop_token&)> before_load = {});
  // The same with the reader and `searchers` search connections opened by `open` when first
  // needed (the reader by the first reload), so that making the engine opens only `db`.
  LocalRAG(std::unique_ptr<core::Store> db, SearchConnections::Opener open, size_t searchers,
           EmbeddingSource& embedder, std::function<void(const std::stop_token&)> before_load = {});
  ~LocalRAG();
  LocalRAG(const LocalRAG&) = delete;
  LocalRAG& operator=(const LocalRAG&) = delete;

  core::Store& db() { return *db_; }
  // A search connection for this search alone while the lease lasts.
  SearchConnections::Lease searchDb() { return searchers_.acquire(); }
  // For a program quitting while a thread still uses the engine: every connection to the file is
  // closed under it (see core::Store::close), so no -wal is left beside it.
  void closeStores();
  SearchConnections& searchConnections() { return searchers_; }
  EmbeddingSource& embedder() { return embedder_; }
  queryEmbCache& embCache() { return embCache_; }

  std::shared_ptr<const ChunkSnapshot> snapshot() const;
  // Reads every chunk with its vector and swaps the new list in; a failed read keeps the old one.
  void warmUpRAGCache();
  // The same on the engine's reload thread, not awaited. Asked again while a reload waits, it
  // joins that one: at most one is pending, and it starts after the last request.
  void reloadInBackground();
  // The start's load: the engine is loading from now on, but it reads after `settle`, or at once
  // when a caller comes to wait for it, so that the first records and pages go first.
  void loadAfterStart(std::chrono::milliseconds settle);
  // After a change of one document's rows (their only writers index and remove by document):
  // the next snapshot reads that document's rows alone and shares the rest of the current
  // one. Joins a pending reload like the above; a full one pending covers it.
  void reloadDocumentInBackground(const std::string& docID);
  // Chunk rows the last reload read (tests).
  size_t lastRowsRead() const;
  // True from a reload's request until it has ended: at start, the engine is loading.
  bool loading() const;
  // Until the reloads asked for so far have ended; later requests are not awaited.
  void awaitLoads();
  // Asks for a reload and waits for it; joins one already waiting to start.
  void reloadAndWait();
  // Until every reload asked for so far has ended (tests, benchmarks).
  void waitForReloads();
  // Reloads run so far, by any path (tests, benchmarks).
  size_t reloadCount() const;
  // Callers waiting now for a reload to end (tests).
  int waiters() const { return waiting_.load(); }
  // Side rows the reload thread has written for vectors it had to read from their text.
  size_t vectorsConverted() const { return converted_.load(); }

  // Indexing and index removal of one document run one at a time.
  std::shared_ptr<std::mutex> documentLock(const std::string& docID);

 private:
  void reloadLoop(std::stop_token stop);
  uint64_t requestReload(const std::string* docID = nullptr);
  // Builds the next snapshot from the current one with `docs` read again; false when the read
  // failed (a full load then follows).
  bool refreshDocuments(const std::unordered_set<std::string>& docs);
  // Under reload_mu_; false when the read failed or was stopped. `awaited`: someone waits for
  // it from the start (otherwise it widens when someone comes to wait).
  bool loadAll(const std::stop_token& stop, bool awaited);
  void publish(std::shared_ptr<ChunkSnapshot> next);
  // Writes the side rows of the chunks the last load read from their text, in batches, until
  // done or until another reload is asked for (which finds the rest again).
  void convertVectors(const std::stop_token& stop);
  core::Store& readSource();  // under reload_mu_
  void awaitServed(uint64_t ticket);
  // Waits on the queue until `done`, counted in waiting_ meanwhile.
  template <typename Pred>
  void waitCounted(Pred done);

  std::unique_ptr<core::Store> db_;
  std::unique_ptr<core::Store> reader_;
  SearchConnections::Opener open_reader_;  // until the reader is opened; under reload_mu_
  SearchConnections searchers_;
  EmbeddingSource& embedder_;
  std::function<void(const std::stop_token&)> before_load_;
  mutable std::shared_mutex mu_;  // guards cachedChunks_, held only to read or swap the pointer
  std::shared_ptr<const ChunkSnapshot> cachedChunks_;
  std::mutex reload_mu_;  // reloads run one after another
  bool loaded_ = false;   // a full load has succeeded; under reload_mu_
  std::atomic<size_t> rows_read_{0};
  std::vector<std::string> unconverted_;  // chunk ids; under reload_mu_
  std::atomic<size_t> converted_{0};
  queryEmbCache embCache_{kQueryCacheSize};
  std::mutex doc_locks_mu_;
  std::unordered_map<std::string, std::weak_ptr<std::mutex>> doc_locks_;

  mutable std::mutex queue_mu_;
  std::condition_variable_any queue_cv_;
  bool pending_ = false;
  bool pending_full_ = false;
  std::unordered_set<std::string> pending_docs_;
  bool running_ = false;
  uint64_t asked_ = 0;   // reload requests so far
  uint64_t served_ = 0;  // requests answered by reloads that have ended
  std::atomic<int> waiting_{0};  // callers waiting for a reload to end; changed under queue_mu_
  std::optional<std::chrono::steady_clock::time_point> settle_until_;
  size_t reloads_ = 0;
  std::jthread reload_thread_;  // last: stopped and joined before the members above go
};

}  // namespace kestrowan::knowledge
