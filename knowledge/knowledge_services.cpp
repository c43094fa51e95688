#include "knowledge/knowledge_services.h"

#include "core/private_files.h"
#include "core/secure_paths.h"
#include "knowledge/fts_functions.h"
#include "knowledge/rag_db.h"

namespace kestrowan::knowledge {
namespace {

// A further connection that can only read; none when it cannot be opened.
std::unique_ptr<core::Store> openReader(const std::filesystem::path& file) {
  try {
    auto store = core::Store::open(file);
    store->with([](core::Connection& c) {
      c.execScript("PRAGMA query_only = ON;");
      core::mapForReading(c);
      registerFtsFunctions(c);  // without them a search ranks the longer way
    });
    return store;
  } catch (const core::StoreError&) {
    return nullptr;
  }
}

}  // namespace

KnowledgeServices::KnowledgeServices(KnowledgeDeps deps)
    : make_wiki_synth_(std::move(deps.make_wiki_synth)),
      own_embedder_(deps.embedder ? nullptr : std::make_unique<LocalEmbedder>(deps.http, ai::LocalModelServer())),
      embedder_(deps.embedder ? deps.embedder : own_embedder_.get()),
      before_load_(std::move(deps.before_load)),
      index(slot_, deps.todo),
      search(slot_),
      wiki(slot_) {}

std::optional<std::string> KnowledgeServices::initLocalRAG() {
  // Ended, however it ends: from then on a missing engine is a failed one.
  struct OpenLatch {
    RagSlot& slot;
    ~OpenLatch() { slot.startLatch().open(); }
  } open_latch{slot_};
  const RAGPath where = localRAGDBPath();
  if (!where.error.empty()) return where.error;
  std::error_code ec;
  std::filesystem::create_directories(where.path.parent_path(), ec);
  if (ec || !core::ensurePrivateDirectory(where.path.parent_path())) {
    return "failed to create RAG dir: mkdir " + where.path.parent_path().string() + ": " +
           (ec ? ec.message() : std::string("not a directory"));
  }
  // The school's documents are the teacher's too: private like the secure store.
  core::tightenPrivateFiles(where.path.parent_path());
  std::unique_ptr<core::Store> db;
  try {
    core::createPrivateFile(where.path);
    db = core::Store::open(where.path);
  } catch (const core::StoreError& e) {
    return std::string("failed to open RAG db: ") + e.what();
  }
  db->with([](core::Connection& c) {
    core::applyConnectionPragmas(c);
    registerFtsFunctions(c);  // a search on this one, where no other can be opened
  });
  try {
    db->with([](core::Connection& c) { migrateLocalRAG(c); });
  } catch (const core::StoreError& e) {
    return std::string("failed to migrate RAG db: ") + e.what();
  }
  // The reader and the search connections are opened when first needed, off start-up's path;
  // where one cannot be, reloads and searches share the one connection.
  std::function<void(const std::stop_token&)> before_load;
  if (before_load_) before_load = [hook = before_load_](const std::stop_token&) { hook(); };
  auto rag = std::make_shared<LocalRAG>(
      std::move(db), [file = where.path] { return openReader(file); }, kSearchConnections, *embedder_,
      std::move(before_load));
  std::shared_ptr<WikiQueue> wiki = make_wiki_synth_ ? make_wiki_synth_(rag->db()) : nullptr;
  // Asked before the engine is seen: a search arriving at once finds it loading and waits for
  // this load rather than asking for one of its own.
  rag->loadAfterStart(kStartSettle);
  slot_.publish(rag, std::move(wiki));
  return std::nullopt;
}

}  // namespace kestrowan::knowledge
