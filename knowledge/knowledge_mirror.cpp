/*
 * Keeps a local copy of the server's documents, as rows in local_knowledge and as files in the
 * knowledge folder. SyncKnowledge parses, swaps the rows and only then starts the download, so a
 * failure in the first two steps leaves rows and files as they were. Opening and deleting work out
 * file names from the document id and not from a stored path, so they depend on the naming the
 * downloader uses. The mutex orders syncs against one another and does not cover the other methods
 * or the background job.
 */
#include "knowledge/knowledge_mirror.h"

#include <array>

#include "base/log.h"
#include "base/utf8_text.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "knowledge/knowledge_files.h"
#include "knowledge/log_quote.h"

namespace kestrowan::knowledge {
namespace {

// The knowledge page's upload types, Word documents and pictures.
constexpr std::array<std::string_view, 17> kOpenableExts = {".hwp", ".hwpx", ".pdf", ".ppt",  ".pptx", ".txt",
                                                            ".csv", ".md",   ".xlsx", ".xls", ".odt",  ".doc",
                                                            ".docx", ".png", ".jpg",  ".jpeg", ".gif"};

// Fills the ten placeholders in the column order of the INSERT in SyncKnowledge, so the two must
// change together. An absent user is stored as an empty name and two zeros. The reset readies the
// shared statement for the next document.
void insertDoc(core::Statement& insert, const KnowledgeDoc& d) {
  const KnowledgeDocUser user = d.user.value_or(KnowledgeDocUser{});
  insert.bindAll(d.id, d.title, d.source_type, d.original_filename, d.file_url, d.markdown_content, d.created_at,
                 user.name, user.grade, user.class_num);
  insert.run();
  insert.reset();
}

// The column numbers follow the SELECT in GetLocalKnowledge. An empty name in column 7 is read as
// no user, which is how insertDoc stores an absent one.
KnowledgeDoc readDoc(const core::Statement& row) {
  KnowledgeDoc d{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5), row.text(6), {}};
  if (std::string name = row.text(7); !name.empty()) d.user = KnowledgeDocUser{name, row.integer(8), row.integer(9)};
  return d;
}

// A folder entry belongs to the document when it is the bare id or the id with one extension.
bool belongsTo(const std::string& entry, const std::string& id) {
  if (entry == id) return true;
  // The text before the last dot must equal the whole id. For id "1", "1.pdf" belongs, while
  // "12.pdf" yields "12" and "1.tar.gz" yields "1.tar", so neither does.
  const auto dot = entry.rfind('.');
  return dot != std::string::npos && entry.compare(0, dot, id) == 0 && dot == id.size();
}

}  // namespace

bool isOpenableExt(std::string_view ext) {
  const std::string lower = base::toLowerAscii(ext);
  for (const auto allowed : kOpenableExts) {
    if (lower == allowed) return true;
  }
  return false;
}

// The downloader gets a callback and not a path, so the folder is looked up, and created if need
// be, when a job runs and not at construction. The callback holds this, so the object must stay
// where it is.
KnowledgeMirror::KnowledgeMirror(KnowledgeMirrorDeps deps)
    : secure_(deps.secure),
      opener_(deps.opener),
      index_(deps.index),
      dir_(std::move(deps.dir)),
      cancel_(std::make_shared<base::CancelToken>()),
      downloader_(deps.http, [this] { return getKnowledgeDir(); }, cancel_, deps.download_timeout) {}

// Without the cancel, joining background_ could wait for the downloads still left in the list.
KnowledgeMirror::~KnowledgeMirror() { cancel_->cancel(); }

std::filesystem::path KnowledgeMirror::getKnowledgeDir() const { return knowledge::getKnowledgeDir(dir_); }

void KnowledgeMirror::SyncKnowledge(const std::string& docsJSON, const std::string& apiBase, const std::string& token) {
  std::lock_guard lock(syncKnowledgeMutex);
  const auto store = secure_.store();
  if (!store) throw core::OpError(kLocalDBNotInit);
  auto docs = parseKnowledgeDocs(docsJSON);
  try {
    store->with([&](core::Connection& c) {
      // Delete and inserts share one transaction. If an insert fails, say on a repeated id, the
      // commit is not reached and the old rows remain.
      core::Transaction tx(c);
      c.exec("DELETE FROM local_knowledge");
      auto insert = c.prepare(
          "INSERT INTO local_knowledge (id, title, source_type, original_filename, file_url, markdown_content, "
          "created_at, user_name, user_grade, user_class_num) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const auto& d : docs) insertDoc(insert, d);
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  // docs is moved from here, so nothing may read it afterwards. The address and token are copied
  // because the job outlives this call.
  background_.start([this, job = DownloadJob{std::move(docs), apiBase, token}] { downloader_.run(job); });
}

std::vector<KnowledgeDoc> KnowledgeMirror::GetLocalKnowledge() const {
  std::vector<KnowledgeDoc> out;
  const auto store = secure_.store();
  if (!store) return out;
  try {
    store->with([&](core::Connection& c) {
      auto rows = c.prepare(
          "SELECT id, title, source_type, original_filename, file_url, markdown_content, created_at, user_name, "
          "user_grade, user_class_num FROM local_knowledge ORDER BY created_at DESC");
      for (;;) {
        try {
          // A store error while stepping ends the loop and keeps the rows read so far; one from
          // prepare reaches the outer catch and empties the list.
          if (!rows.step()) break;
          out.push_back(readDoc(rows));
        } catch (const core::StoreError&) {
          break;
        }
      }
    });
  } catch (const core::StoreError&) {
    out.clear();
  }
  return out;
}

void KnowledgeMirror::OpenLocalKnowledgeFile(const std::string& docID, const std::string& filename) {
  const std::string ext = getSafeExt(filename, "");
  // The name is checked before the type, so an id that would leave the folder gets the
  // missing-file error whatever its extension.
  const auto name = knowledgeFileName(docID, ext);
  if (!name) {
    base::logf("[OpenLocalKnowledgeFile] Refused document {}: not a plain file name", quoteText(docID));
    throw core::OpError(kNoLocalFile);
  }
  if (!isOpenableExt(ext)) throw core::OpError(kUnsafeFileType + ext);
  const std::filesystem::path dir = getKnowledgeDir();
  const std::filesystem::path path = dir / *name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // A file stored under the bare id is renamed first, so that the opener receives a path ending
    // in the extension checked above.
    const std::filesystem::path bare = dir / docID;
    if (!std::filesystem::is_regular_file(bare, ec)) throw core::OpError(kNoLocalFile);
    std::filesystem::rename(bare, path, ec);  // a failed rename shows as the missing file below
    if (!std::filesystem::exists(path, ec)) throw core::OpError(kNoLocalFile);
  }
  if (auto err = opener_.open(path.string())) throw core::OpError(*err);
}

void KnowledgeMirror::DeleteLocalKnowledge(const std::string& docID) {
  const auto store = secure_.store();
  if (!store) throw core::OpError(kLocalDBNotInit);
  try {
    store->with([&](core::Connection& c) { c.exec("DELETE FROM local_knowledge WHERE id = ?", docID); });
  } catch (const core::StoreError& e) {
    throw core::OpError(std::string("failed to delete from local DB: ") + e.what());
  }
  // Reached only once the row is deleted; a store failure leaves the index and the files alone.
  index_.DeleteDocumentIndex(docID);
  if (isPlainName(docID)) {
    std::error_code ec;
    // increment(ec) is used because ++ would throw on a read error. Removal has its own error
    // code, so one file that cannot be removed does not end the loop.
    for (std::filesystem::directory_iterator it(getKnowledgeDir(), ec), end; !ec && it != end; it.increment(ec)) {
      if (!belongsTo(it->path().filename().string(), docID)) continue;
      std::error_code remove_ec;
      std::filesystem::remove(it->path(), remove_ec);
    }
  } else {
    base::logf("[DeleteLocalKnowledge] No files removed for document {}: not a plain file name", quoteText(docID));
  }
  base::logf("[DeleteLocalKnowledge] Successfully deleted local document: {}", docID);
}

}  // namespace kestrowan::knowledge
