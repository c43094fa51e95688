#include "knowledge/local_rag.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/thread_priority.h"
#include "knowledge/rag_db.h"
#include "knowledge/vector_bytes.h"
#include "knowledge/vector_scan.h"

namespace kestrowan::knowledge {
namespace {

// Rows of one range of a full load, read by whichever of its threads is free next: two ranges for
// every thread the load may take, so that the one that started last is not waited on, each at
// most one segment, so that a change's compaction copies at most one range's share.
constexpr int64_t kLeastRowsPerRange = 256;
constexpr int64_t kMostRowsPerRange = 4096;
// Each further thread maps the file anew and faults in what it reads: past three, a load costs
// more processor time than it saves in waiting (at 10k chunks, 14 threads took twice the CPU of
// three for the same wall time).
constexpr size_t kMostLoadThreads = 3;
// The most numbers a segment's block is made for ahead of its vectors (256 MB).
constexpr size_t kMostBlockNumbers = size_t{32} << 20;
// Chunks per segment of a change's documents, usually a few.
constexpr size_t kChangeSegmentChunks = 64;
// A segment whose left-out share passes this is copied down to its live chunks.
constexpr double kCompactShare = 0.25;

// Chunks per batch of side rows written for vectors read from their text.
constexpr size_t kConvertBatch = 256;
// The most bytes a segment's text block is made for ahead of its texts.
constexpr size_t kMostTextReserve = size_t{64} << 20;

// Column 8: the side row's vector; column 9: the stored text, only where the side row cannot
// serve (none, or not whole floats), so that the text of the others is never read.
constexpr const char* kChunkRowsWithSide =
    "SELECT c.id, c.doc_id, c.doc_title, c.source_type, c.chunk_index, c.chunk_text, c.display_text, "
    "c.heading_context, v.vec, CASE WHEN v.vec IS NULL OR typeof(v.vec) != 'blob' OR length(v.vec) % 8 != 0 "
    "THEN e.embedding END FROM rag_chunks c LEFT JOIN rag_embeddings e ON e.chunk_id = c.id "
    "LEFT JOIN rag_vectors v ON v.chunk_id = e.chunk_id";
constexpr const char* kChunkRowsTextOnly =
    "SELECT c.id, c.doc_id, c.doc_title, c.source_type, c.chunk_index, c.chunk_text, c.display_text, "
    "c.heading_context, NULL, e.embedding FROM rag_chunks c LEFT JOIN rag_embeddings e ON e.chunk_id = c.id";

constexpr int kTextFields = 7;

bool sideTableReady(core::Store& store) {
  try {
    return store.with([](core::Connection& c) { return vectorSideTableReady(c); });
  } catch (const core::StoreError&) {
    return false;
  }
}

// Rows into segments of at most `per` chunks, each vector copied from its side row or decoded
// from its text straight out of SQLite's column buffer into its segment's block, and the texts
// into the segment's one text block.
class SegmentReader {
 public:
  SegmentReader(std::vector<std::shared_ptr<const ChunkSegment>>& out, size_t per, bool side)
      : out_(out), per_(per), side_(side) {}

  void add(core::Statement& stmt) {
    const std::string_view bytes = stmt.isNull(8) ? std::string_view() : stmt.blobView(8);
    const bool from_side = !stmt.isNull(8) && vectorBytesWhole(bytes);
    const std::string_view stored = from_side || stmt.isNull(9) ? std::string_view() : stmt.blobView(9);
    const auto room = [&] { return from_side ? vectorBytesCount(bytes) : vectorRoom(stored); };
    const auto place = [&]() -> DecodedVector {
      if (!from_side) return decodeVector(stored, next_, left_);
      const size_t n = vectorBytesCount(bytes);
      if (n > left_) return {DecodedVector::kNoRoom, 0};
      vectorFromBytes(bytes, next_);
      return {DecodedVector::kRead, n};
    };
    std::string_view fields[kTextFields];
    size_t row_bytes = 0;
    for (int k = 0; k < kTextFields; ++k) {
      fields[k] = stmt.textView(k < 4 ? k : k + 1);
      row_bytes += fields[k].size();
    }
    if (!current_ || current_->chunks.size() == per_) start(room());
    DecodedVector vec = place();
    if (vec.outcome == DecodedVector::kNoRoom) {
      // Longer than what the block has left: the segments go on at this vector's size.
      width_ = room();
      start(width_);
      vec = place();
    }
    cachedChunk& ch = current_->chunks.emplace_back();
    ch.chunkIndex = stmt.integer(4);
    if (row_bytes > text_left_) startText(row_bytes);
    std::string_view* views[kTextFields];
    fieldsOf(ch, views);
    for (int k = 0; k < kTextFields; ++k) {
      std::copy(fields[k].begin(), fields[k].end(), text_next_);
      *views[k] = std::string_view(text_next_, fields[k].size());
      text_next_ += fields[k].size();
    }
    text_left_ -= row_bytes;
    text_used_ += row_bytes;
    ++rows_;
    if (vec.outcome != DecodedVector::kRead) return;
    if (!from_side && side_) unconverted_.emplace_back(fields[0]);
    ch.embedding = std::span<const double>(next_, vec.count);
    next_ += vec.count;
    left_ -= vec.count;
    if (vec.count > 0) width_ = vec.count;
  }

  void flush() {
    if (current_) {
      cutLastText();
      setNorms(current_->chunks);
      out_.push_back(std::move(current_));
    }
    text_next_ = nullptr;
    text_left_ = 0;
    text_used_ = 0;
    left_ = 0;
  }

  size_t rows() const { return rows_; }
  // Chunks whose vector came from its text where a side row could have held it.
  std::vector<std::string>& unconverted() { return unconverted_; }

  static void fieldsOf(cachedChunk& c, std::string_view* (&views)[kTextFields]) {
    views[0] = &c.id, views[1] = &c.docID, views[2] = &c.docTitle, views[3] = &c.sourceType;
    views[4] = &c.chunkText, views[5] = &c.displayText, views[6] = &c.headingContext;
  }

 private:
  // A block for a whole segment of vectors the size of the last one read (counted from the
  // first one's own room for the first); pages never written stay untouched, so a short last
  // segment costs only what it holds.
  void start(size_t first_room) {
    flush();
    current_ = std::make_shared<ChunkSegment>();
    current_->chunks.reserve(per_);
    next_ = nullptr;
    if (width_ == 0) width_ = first_room;
    // Bounded: a stored form of millions of numbers gets a block of its own size, not a segment
    // of them.
    const size_t capacity = std::max(width_, std::min(width_ * per_, kMostBlockNumbers));
    if (capacity == 0) return;
    VectorBlock& block = current_->vectorBlocks.emplace_back(capacity);
    next_ = block.data();
    left_ = capacity;
  }

  // A text block for the rest of the segment at the texts' mean so far (the first row's size for
  // the first) and a little over, bounded; what it does not hold goes to another.
  void startText(size_t row_bytes) {
    const size_t held = current_->chunks.size() - 1;  // rows already in the segment's blocks
    const size_t mean = held > 0 ? text_used_ / held : row_bytes;
    const size_t rest = per_ > held ? per_ - held : 1;
    const size_t want = std::max(row_bytes, std::min(mean * rest + mean * rest / 16, kMostTextReserve));
    cutLastText();
    // Whole huge pages where they are worth it, the slack given back at the end.
    const size_t sized =
        want >= kHugePageBytes / 2 ? (want + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes : want;
    LargeBlock& block = current_->textBlocks.emplace_back(sized);
    text_next_ = reinterpret_cast<char*>(block.data());
    text_left_ = sized;
  }

  // The last text block was made for what the rest of the segment was expected to hold.
  void cutLastText() {
    if (current_->textBlocks.empty()) return;
    LargeBlock& last = current_->textBlocks.back();
    last.shrink(last.size() - text_left_);
  }

  std::vector<std::shared_ptr<const ChunkSegment>>& out_;
  const size_t per_;
  const bool side_;  // the side table is there to be written
  std::shared_ptr<ChunkSegment> current_;
  char* text_next_ = nullptr;
  size_t text_left_ = 0;
  size_t text_used_ = 0;  // by the current segment's rows
  double* next_ = nullptr;
  size_t left_ = 0;
  size_t width_ = 0;  // numbers of the last vector read
  size_t rows_ = 0;
  std::vector<std::string> unconverted_;
};

// The live chunks of a segment mostly left out, copied with their vectors into one of their own.
std::shared_ptr<const ChunkSegment> compacted(const std::vector<const cachedChunk*>& live) {
  auto seg = std::make_shared<ChunkSegment>();
  size_t doubles = 0, bytes = 0;
  for (const cachedChunk* c : live) {
    doubles += c->embedding.size();
    bytes += c->id.size() + c->docID.size() + c->docTitle.size() + c->sourceType.size() + c->chunkText.size() +
             c->displayText.size() + c->headingContext.size();
  }
  VectorBlock block(doubles);
  seg->chunks.reserve(live.size());
  char* text = reinterpret_cast<char*>(seg->textBlocks.emplace_back(bytes).data());
  size_t at = 0;
  for (const cachedChunk* c : live) {
    cachedChunk& copy = seg->chunks.emplace_back(*c);
    std::string_view* views[kTextFields];
    SegmentReader::fieldsOf(copy, views);
    for (std::string_view* v : views) {
      std::copy(v->begin(), v->end(), text);
      *v = std::string_view(text, v->size());
      text += v->size();
    }
    if (c->embedding.empty()) continue;
    std::copy(c->embedding.begin(), c->embedding.end(), block.data() + at);
    copy.embedding = std::span<const double>(block.data() + at, c->embedding.size());
    at += c->embedding.size();
  }
  seg->vectorBlocks.push_back(std::move(block));
  return seg;
}

bool within(const ChunkSegment& seg, const cachedChunk* c) {
  return !seg.chunks.empty() && c >= seg.chunks.data() && c < seg.chunks.data() + seg.chunks.size();
}

}  // namespace

LocalRAG::LocalRAG(std::unique_ptr<core::Store> db, std::unique_ptr<core::Store> reader, EmbeddingSource& embedder,
                   std::vector<std::unique_ptr<core::Store>> searchers,
                   std::function<void(const std::stop_token&)> before_load)
    : db_(std::move(db)),
      reader_(std::move(reader)),
      searchers_(std::move(searchers), *db_),
      embedder_(embedder),
      before_load_(std::move(before_load)),
      cachedChunks_(std::make_shared<const ChunkSnapshot>()),
      reload_thread_([this](std::stop_token stop) { reloadLoop(stop); }) {}

LocalRAG::LocalRAG(std::unique_ptr<core::Store> db, SearchConnections::Opener open, size_t searchers,
                   EmbeddingSource& embedder, std::function<void(const std::stop_token&)> before_load)
    : db_(std::move(db)),
      open_reader_(open),
      searchers_(std::move(open), searchers, *db_),
      embedder_(embedder),
      before_load_(std::move(before_load)),
      cachedChunks_(std::make_shared<const ChunkSnapshot>()),
      reload_thread_([this](std::stop_token stop) { reloadLoop(stop); }) {}

core::Store& LocalRAG::readSource() {
  if (open_reader_) {
    reader_ = open_reader_();
    open_reader_ = nullptr;
  }
  return reader_ ? *reader_ : *db_;
}

LocalRAG::~LocalRAG() {
  // First: a load under way sees it between rows and drops what it read, so quitting does not
  // wait for the whole base.
  reload_thread_.request_stop();
  reload_thread_.join();
}

void LocalRAG::closeStores() {
  // A load under way ends between rows, and lets the reader go.
  reload_thread_.request_stop();
  searchers_.closeAll();
  {
    std::lock_guard serial(reload_mu_);
    open_reader_ = nullptr;
    if (reader_) reader_->close();
  }
  db_->close();
}

std::shared_ptr<const ChunkSnapshot> LocalRAG::snapshot() const {
  std::shared_lock lock(mu_);
  return cachedChunks_;
}

void LocalRAG::warmUpRAGCache() {
  std::lock_guard serial(reload_mu_);
  loadAll(reload_thread_.get_stop_token(), true);
}

bool LocalRAG::loadAll(const std::stop_token& stop, bool awaited) {
  auto next = std::make_shared<ChunkSnapshot>();
  core::Store& source = readSource();
  // The reader stays open between loads: the pages it mapped for this one must not stay in the
  // program's resident size.
  struct Unmapped {
    core::Store& store;
    ~Unmapped() {
      try {
        store.with([](core::Connection& c) { core::releaseMapping(c); });
      } catch (const core::StoreError&) {
      }
    }
  } unmapped{source};
  const bool side = sideTableReady(source);
  const std::string rows_sql = side ? kChunkRowsWithSide : kChunkRowsTextOnly;
  std::vector<std::string> unconverted;
  try {
    int64_t first = 0, last = 0, rows = 0;
    source.with([&](core::Connection& c) {
      auto span = c.prepare("SELECT min(rowid), max(rowid), count(*) FROM rag_chunks");
      if (span.step()) first = span.integer(0), last = span.integer(1), rows = span.integer(2);
    });
    next->chunks.reserve(static_cast<size_t>(rows));
    // Disjoint rowid ranges, each read and decoded on the connection of the thread that took it,
    // joined in order.
    const size_t most_threads = std::min<size_t>(std::max(1u, scanThreads() - 1), kMostLoadThreads);
    const int64_t per_range =
        std::clamp(rows / static_cast<int64_t>(most_threads * 2), kLeastRowsPerRange, kMostRowsPerRange);
    const size_t ranges = static_cast<size_t>(std::max<int64_t>(1, (rows + per_range - 1) / per_range));
    const int64_t step = (last - first) / static_cast<int64_t>(ranges) + 1;
    std::vector<std::vector<std::shared_ptr<const ChunkSegment>>> read(ranges);
    std::vector<std::vector<std::string>> textual(ranges);
    std::vector<std::exception_ptr> failed(ranges);
    std::atomic<size_t> taken{0};
    auto work = [&](core::Store& store, const std::function<void()>& between_rows) {
      for (size_t p; (p = taken.fetch_add(1)) < ranges;) {
        try {
          const int64_t from = first + step * static_cast<int64_t>(p);
          const int64_t to = p + 1 == ranges ? last : from + step - 1;
          store.with([&](core::Connection& c) {
            auto stmt = c.prepare(rows_sql + " WHERE c.rowid BETWEEN ? AND ? ORDER BY c.rowid");
            stmt.bindAll(from, to);
            // A segment the range's size where rowids run without gaps: its block then ends where
            // its vectors do.
            SegmentReader reader(read[p], static_cast<size_t>(std::clamp<int64_t>(to - from + 1, 1, per_range)),
                                 side);
            while (!stop.stop_requested() && stmt.step()) {
              reader.add(stmt);
              if (between_rows) between_rows();
            }
            reader.flush();
            textual[p] = std::move(reader.unconverted());
          });
        } catch (...) {
          failed[p] = std::current_exception();
        }
      }
    };
    // A load nobody waits for keeps to a quarter of the cores: beside it the teacher's pages and
    // other programs start, and a lower priority does not hold between programs (each session
    // is scheduled as a whole). Once someone waits, it takes up to the most a load is worth.
    const size_t widest = std::min(ranges, most_threads);
    const size_t narrow = std::min(widest, static_cast<size_t>(std::max(1u, scanThreads() / 4)));
    std::vector<std::jthread> helpers;  // last: joined before what they read into goes
    auto widen = [&](size_t width) {
      try {
        while (helpers.size() + 1 < width) {
          helpers.emplace_back([&] {
            base::lowerThisThreadPriority();
            std::unique_ptr<core::Store> store;
            try {
              store = core::Store::open(source.path());
              // It reads each page once: a small page cache, the file read where it is mapped.
              // Opened for this load alone: a connection kept would hold the file's pages in
              // the program's resident size.
              store->with([](core::Connection& c) {
                c.execScript("PRAGMA query_only = ON; PRAGMA cache_size = -64;");
                core::mapForReading(c);
              });
            } catch (...) {
              return;  // the ranges it would have read go to the others
            }
            work(*store, nullptr);
          });
        }
      } catch (const std::system_error&) {
        // No further thread: the load goes on with those it has.
      }
    };
    widen(awaited ? widest : narrow);
    bool wide = awaited || narrow == widest;
    work(source, [&] {
      if (!wide && waiting_.load(std::memory_order_relaxed) > 0) {
        wide = true;
        widen(widest);
      }
    });
    for (auto& h : helpers) h.join();
    for (const auto& f : failed) {
      if (f) std::rethrow_exception(f);
    }
    if (stop.stop_requested()) return false;  // partly read: never published
    for (auto& range : read) {
      for (auto& seg : range) next->segments.push_back(std::move(seg));
    }
    for (auto& ids : textual) unconverted.insert(unconverted.end(), std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
  } catch (const core::StoreError&) {
    return false;  // the cache stays as it was
  }
  unconverted_ = std::move(unconverted);
  for (const auto& seg : next->segments) {
    for (const cachedChunk& c : seg->chunks) next->chunks.push_back(&c);
  }
  rows_read_ = next->chunks.size();
  loaded_ = true;
  publish(std::move(next));
  return true;
}

bool LocalRAG::refreshDocuments(const std::unordered_set<std::string>& docs) {
  const auto current = snapshot();
  std::vector<std::shared_ptr<const ChunkSegment>> fresh;
  size_t read = 0;
  core::Store& source = readSource();
  const bool side = sideTableReady(source);
  std::vector<std::string> unconverted;
  try {
    source.with([&](core::Connection& c) {
      auto stmt = c.prepare(std::string(side ? kChunkRowsWithSide : kChunkRowsTextOnly) + " WHERE c.doc_id = ?");
      SegmentReader reader(fresh, kChangeSegmentChunks, side);
      for (const std::string& doc : docs) {
        stmt.bindAll(doc);
        while (stmt.step()) reader.add(stmt);
        stmt.reset();
      }
      reader.flush();
      read = reader.rows();
      unconverted = std::move(reader.unconverted());
    });
  } catch (const core::StoreError&) {
    return false;
  }
  unconverted_ = std::move(unconverted);
  auto next = std::make_shared<ChunkSnapshot>();
  next->chunks.reserve(current->chunks.size() + read);
  std::vector<std::shared_ptr<const ChunkSegment>> copies;
  // A snapshot's chunks run segment by segment in the order of its segments.
  size_t j = 0;
  for (const auto& seg : current->segments) {
    std::vector<const cachedChunk*> live;
    for (; j < current->chunks.size() && within(*seg, current->chunks[j]); ++j) {
      if (!docs.contains(std::string(current->chunks[j]->docID))) live.push_back(current->chunks[j]);
    }
    if (live.empty()) continue;
    const double left_out = 1.0 - static_cast<double>(live.size()) / static_cast<double>(seg->chunks.size());
    if (left_out > kCompactShare) {
      copies.push_back(compacted(live));
      continue;
    }
    next->segments.push_back(seg);
    next->chunks.insert(next->chunks.end(), live.begin(), live.end());
  }
  for (auto* group : {&copies, &fresh}) {
    for (auto& seg : *group) {
      for (const cachedChunk& c : seg->chunks) next->chunks.push_back(&c);
      next->segments.push_back(std::move(seg));
    }
  }
  rows_read_ = read;
  publish(std::move(next));
  return true;
}

void LocalRAG::convertVectors(const std::stop_token& stop) {
  Vector scratch;
  size_t done = 0;
  while (done < unconverted_.size()) {
    {
      std::lock_guard lock(queue_mu_);
      if (pending_ || stop.stop_requested()) break;  // the next load finds what is left
    }
    const size_t end = std::min(unconverted_.size(), done + kConvertBatch);
    try {
      converted_ += db_->with([&](core::Connection& c) {
        // Read and written in one transaction: no writer changes a text between the two.
        core::Transaction tx(c);
        if (!vectorSideTableReady(c)) return size_t{0};
        auto read = c.prepare(
            "SELECT e.embedding FROM rag_embeddings e WHERE e.chunk_id = ? AND NOT EXISTS (SELECT 1 FROM rag_vectors v "
            "WHERE v.chunk_id = e.chunk_id AND typeof(v.vec) = 'blob' AND length(v.vec) % 8 = 0)");
        auto write = c.prepare("INSERT OR REPLACE INTO rag_vectors (chunk_id, vec) VALUES (?, ?)");
        size_t written = 0;
        for (size_t i = done; i < end; ++i) {
          read.bindAll(unconverted_[i]);
          if (read.step()) {
            const std::string_view stored = read.blobView(0);
            scratch.resize(vectorRoom(stored));
            const DecodedVector v = decodeVector(stored, scratch.data(), scratch.size());
            if (v.outcome == DecodedVector::kRead) {
              write.bind(1, unconverted_[i]).bindBlob(2, vectorToBytes(std::span<const double>(scratch.data(), v.count)));
              write.run();
              write.reset();
              ++written;
            }
          }
          read.reset();
        }
        tx.commit();
        return written;
      });
    } catch (const core::StoreError& e) {
      // A busy or read-only file: its texts are read again by the next load.
      base::logLine(std::string("[RAG] vector side rows not written: ") + e.what());
      break;
    }
    done = end;
  }
  unconverted_.clear();
}

void LocalRAG::publish(std::shared_ptr<ChunkSnapshot> next) {
  next->byId.reserve(next->chunks.size());
  for (size_t i = 0; i < next->chunks.size(); ++i) next->byId.emplace(next->chunks[i]->id, i);
  std::shared_ptr<const ChunkSnapshot> published = std::move(next);
  std::unique_lock lock(mu_);
  cachedChunks_.swap(published);
  lock.unlock();
  {
    std::lock_guard count(queue_mu_);
    ++reloads_;
  }
  // The old list, possibly large, is freed here, outside the lock (unless a search still holds
  // it): what only it held goes straight back to the system, and the heap its texts and the
  // stored forms read held is handed back too, so reloads after changes do not pile up.
  published.reset();
  ::malloc_trim(0);
}

size_t LocalRAG::lastRowsRead() const { return rows_read_; }

uint64_t LocalRAG::requestReload(const std::string* docID) {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(queue_mu_);
    pending_ = true;
    if (docID) {
      pending_docs_.insert(*docID);
    } else {
      pending_full_ = true;
    }
    ticket = ++asked_;
  }
  queue_cv_.notify_all();
  return ticket;
}

template <typename Pred>
void LocalRAG::waitCounted(Pred done) {
  std::unique_lock lock(queue_mu_);
  // Seen by a load under way, which then takes every core it may, and by a start's load still
  // settling, which then begins.
  waiting_.fetch_add(1);
  queue_cv_.notify_all();
  queue_cv_.wait(lock, done);
  waiting_.fetch_sub(1);
}

void LocalRAG::awaitServed(uint64_t ticket) {
  waitCounted([&] { return served_ >= ticket; });
}

void LocalRAG::reloadInBackground() { requestReload(); }

void LocalRAG::loadAfterStart(std::chrono::milliseconds settle) {
  {
    std::lock_guard lock(queue_mu_);
    settle_until_ = std::chrono::steady_clock::now() + settle;
  }
  requestReload();
}

void LocalRAG::reloadDocumentInBackground(const std::string& docID) { requestReload(&docID); }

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
  waitCounted([this] { return !pending_ && !running_; });
}

size_t LocalRAG::reloadCount() const {
  std::lock_guard lock(queue_mu_);
  return reloads_;
}

void LocalRAG::reloadLoop(std::stop_token stop) {
  // Loads are background work: start-up and the pages go first.
  base::lowerThisThreadPriority();
  std::unique_lock lock(queue_mu_);
  while (queue_cv_.wait(lock, stop, [this] { return pending_; })) {
    if (settle_until_) {
      queue_cv_.wait_until(lock, stop, *settle_until_, [this] { return waiting_.load() > 0; });
      settle_until_.reset();
      if (stop.stop_requested()) break;
    }
    // Taken before the read begins: a change written after this point asks again.
    pending_ = false;
    running_ = true;
    const uint64_t covers = asked_;
    const bool full = std::exchange(pending_full_, false);
    const std::unordered_set<std::string> docs = std::exchange(pending_docs_, {});
    lock.unlock();
    try {
      if (before_load_) before_load_(stop);
      std::lock_guard serial(reload_mu_);
      // The whole base when asked, before the first load has succeeded, or when reading the
      // changed documents failed. The documents asked for are off the queue now: when neither
      // read works, only a full load can bring the cache up to date again.
      if ((full || !loaded_ || !refreshDocuments(docs)) && !loadAll(stop, false)) loaded_ = false;
    } catch (const std::exception& e) {
      // Out of memory or no thread for a range: the old cache stays and this thread lives on.
      base::logLine(std::string("[RAG] cache reload failed: ") + e.what());
      std::lock_guard serial(reload_mu_);
      loaded_ = false;
    }
    lock.lock();
    // Served before the side rows are written: a search waits for the load alone.
    served_ = covers;
    queue_cv_.notify_all();
    lock.unlock();
    try {
      std::lock_guard serial(reload_mu_);
      convertVectors(stop);
    } catch (const std::exception& e) {
      base::logLine(std::string("[RAG] vector side rows not written: ") + e.what());
    }
    lock.lock();
    running_ = false;
    queue_cv_.notify_all();
  }
  // Stopped: whoever still waits gets the cache as it is.
  pending_ = false;
  served_ = asked_;
  queue_cv_.notify_all();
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
