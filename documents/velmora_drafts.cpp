/*
 * Keeps each draft as a database row and its page images as files in a private folder, with the
 * row listing the file paths as JSON. A save writes new files first, then commits the row that
 * lists them, and only then removes the files of the save before. Reading follows the row's list,
 * and removeUnlistedPages compares the folder with the lists of all rows. Store and file errors
 * are turned into OpError messages for the caller, except in that clean-up, which gives up
 * quietly.
 */
#include "documents/velmora_drafts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/base64.h"
#include "base/exclusive_file.h"
#include "base/time_format.h"
#include "base/uuid.h"
#include "core/op_error.h"
#include "core/private_files.h"
#include "core/store_failure.h"
#include "documents/draft_page_names.h"
#include "platform/private_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

constexpr char kFolderFailed[] = "임시 폴더 관리 오류: ";
constexpr char kStoreWriteFailed[] = "로컬 DB 저장 실패: ";
constexpr char kReadFailed[] = "초안 문서 조회 실패: ";
constexpr char kNoRows[] = "sql: no rows in result set";
constexpr char kBadBase64[] = "illegal base64 data";

// A time a little after every saved draft's, so the draft saved last is always listed first,
// even for saves within the same second.
constexpr char kNextUpdatedAt[] =
    "(SELECT CASE WHEN MAX(updated_at) >= strftime('%Y-%m-%d %H:%M:%f', 'now') "
    "THEN strftime('%Y-%m-%d %H:%M:%f', MAX(updated_at), '+0.001 seconds') "
    "ELSE strftime('%Y-%m-%d %H:%M:%f', 'now') END FROM local_velmora_drafts_v2)";

// One entry that is not a string makes the whole list unreadable. The text "null", stored for a
// draft without pages, also gives nothing, while "[]" gives an empty list.
std::optional<std::vector<std::string>> parsePathList(const std::string& text) {
  const auto parsed = base::parseJson(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& entry : *parsed) {
    if (!entry.is_string()) return std::nullopt;
    paths.push_back(entry.get<std::string>());
  }
  return paths;
}

std::optional<std::string> readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

// The save counter in a page file's name; 0 for the earlier form and for other names.
size_t saveCounterOf(const std::string& id, const std::string& file_name) {
  const auto name = readDraftPageName(file_name, id);
  return name ? name->save : 0;
}

// The pages of one save, each under a name no earlier save used; removed unless the row that
// lists them was committed.
class NewPages {
 public:
  // Runs on every way out of a save, so an exception after the files were written still takes them
  // away. Removal errors are ignored because a destructor must not throw.
  ~NewPages() {
    if (kept_) return;
    std::error_code ec;
    for (const auto& path : written_) fs::remove(path, ec);
  }
  void add(fs::path path) { written_.push_back(std::move(path)); }
  // Clears the list as well, so the next attempt starts empty and paths() never names a file of an
  // abandoned attempt.
  void discard() {
    std::error_code ec;
    for (const auto& path : written_) fs::remove(path, ec);
    written_.clear();
  }
  void keep() { kept_ = true; }
  const std::vector<fs::path>& paths() const { return written_; }

 private:
  std::vector<fs::path> written_;
  bool kept_ = false;
};

// Gives nothing both for an unknown id and for an unreadable list. It works on the caller's
// connection, so it can run inside a transaction that is already open.
std::optional<std::vector<std::string>> listedPaths(core::Connection& c, const std::string& id) {
  core::Statement old = c.prepare("SELECT image_paths_json FROM local_velmora_drafts_v2 WHERE id = ?");
  old.bindAll(id);
  if (!old.step()) return std::nullopt;
  return parsePathList(old.text(0));
}

std::shared_ptr<core::Store> requireStore(const core::SecureStore& secure) {
  return secure.require(kDraftStoreMissing).store;
}

}  // namespace

std::optional<fs::path> draftImagesDir() {
  if (auto root = platform::programDataDir()) return *root / "draft_images";
  return std::nullopt;
}

fs::path ensureDraftImagesDir() {
  const auto found = draftImagesDir();
  if (!found) throw std::runtime_error("$HOME is not defined");
  const fs::path& dir = *found;
  // Cleared first so that an older error is not reported as the reason. If the failure sets no
  // errno, ENOENT is used for the text.
  errno = 0;
  if (!core::ensurePrivateDirectory(dir)) {
    throw std::runtime_error("mkdir " + dir.string() + ": " + std::generic_category().message(errno ? errno : ENOENT));
  }
  return dir;
}

// The id becomes the start of a file name, so it must not name another folder: "../x" fails on the
// leading dot and "a/b" on the slash, while "a.b" passes.
bool draftIdIsSafe(const std::string& id) {
  if (id.empty() || id.front() == '.') return false;
  // The bytes are read as unsigned because, where char is signed, those of Korean text would be
  // negative and fail the test against 0x20.
  for (const unsigned char c : id) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

// The order of the steps is what protects the earlier draft: decode, write the new files, commit
// the row, then delete the old files. Until the commit the row still lists the old files, and none
// of them has been touched.
std::string LocalDrafts::SaveLocalVelmoraDraft(const std::string& id, const std::string& title,
                                               const std::string& fieldsJson, const std::string& strokesJson,
                                               const std::string& targetUsersJson, const std::string& fileName,
                                               const std::vector<std::string>& webpBase64Array) {
  const std::shared_ptr<core::Store> store = requireStore(secure_);
  const std::string draft_id = id.empty() ? base::newUuid() : id;
  if (!draftIdIsSafe(draft_id)) throw core::OpError(kDraftIdUnsafe);

  fs::path dir;
  try {
    dir = ensureDraftImagesDir();
  } catch (const std::exception& e) {
    throw core::OpError(kFolderFailed + std::string(e.what()));
  }

  // All pages are decoded before any is written, so a bad page stops the save with nothing on
  // disk. The message counts pages from 1.
  std::vector<std::string> decoded;
  decoded.reserve(webpBase64Array.size());
  for (size_t i = 0; i < webpBase64Array.size(); ++i) {
    std::optional<std::string> bytes = base::base64Decode(webpBase64Array[i]);
    if (!bytes) throw core::OpError("base64 디코딩 실패 (페이지 " + std::to_string(i + 1) + "): " + kBadBase64);
    decoded.push_back(std::move(*bytes));
  }

  // Each save writes its pages under new names and the row's commit is the one switch between
  // the earlier pages and these: a failed save leaves the earlier draft whole.
  size_t counter = 0;
  // Finds the highest counter among the files the row lists now. If they are _v3_ files, the first
  // attempt below uses _v4_; a new draft, or one with names of the earlier form, starts at _v1_.
  try {
    const auto earlier = store->with([&](core::Connection& c) { return listedPaths(c, draft_id); });
    for (const auto& path : earlier.value_or(std::vector<std::string>{})) {
      counter = std::max(counter, saveCounterOf(draft_id, fs::path(path).filename().string()));
    }
  } catch (const core::StoreError& e) {
    throw core::OpError(kStoreWriteFailed + core::storeFailureText(e));
  }
  NewPages pages;
  for (int attempt = 0;; ++attempt) {
    ++counter;
    int error = 0;
    size_t failed_page = 0;
    // Stops at the first page that fails, which leaves its number in failed_page for the message.
    for (size_t i = 0; i < decoded.size() && error == 0; ++i) {
      const fs::path path = dir / (draft_id + "_v" + std::to_string(counter) + "_page" + std::to_string(i + 1) + ".webp");
      error = base::writeNewFile(path, decoded[i]);
      // Only files this save created are added. When the name is already taken, the file belongs
      // to another save, and discard() must not remove it.
      if (error == 0) pages.add(path);
      failed_page = i + 1;
    }
    if (error == 0) break;
    pages.discard();
    // Another save of the same draft took this counter; the next one is free.
    if (error == EEXIST && attempt < 16) continue;
    throw core::OpError("파일 저장 쓰기 실패 (페이지 " + std::to_string(failed_page) + "): " + core::fileWriteFailureText(error));
  }
  base::Json paths = base::Json::array();
  for (const auto& path : pages.paths()) paths.push_back(path.string());
  // A draft without pages is stored as the text "null", which parsePathList later reads as no
  // list.
  const std::string paths_json = paths.empty() ? "null" : paths.dump();

  std::optional<std::vector<std::string>> previous;
  try {
    store->with([&](core::Connection& c) {
      core::Transaction tx(c);
      // The list is read again inside the transaction because another save may have replaced the
      // row since the counter was chosen. The files to delete are those of the row that this
      // statement overwrites.
      previous = listedPaths(c, draft_id);
      // If the newest row has 10:00:00.500 and the clock says 10:00:00.200, this row gets
      // 10:00:00.501. In an empty table MAX gives NULL, the comparison is not true, and the
      // current time is used. An id that exists is updated in place.
      c.exec(std::string("INSERT INTO local_velmora_drafts_v2 (id, title, fields_json, strokes_json, image_paths_json, "
                         "target_users_json, original_file_name, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ") +
                 kNextUpdatedAt +
                 ") ON CONFLICT(id) DO UPDATE SET title = excluded.title, fields_json = excluded.fields_json, "
                 "strokes_json = excluded.strokes_json, image_paths_json = excluded.image_paths_json, "
                 "target_users_json = excluded.target_users_json, original_file_name = excluded.original_file_name, "
                 "updated_at = excluded.updated_at",
             draft_id, title, fieldsJson, strokesJson, paths_json, targetUsersJson, fileName);
      tx.commit();
    });
  } catch (const std::exception& e) {
    throw core::OpError(kStoreWriteFailed + core::storeFailureText(e));
  }
  // Must come after the commit: earlier, a failed commit would leave files that no row lists; left
  // out, the destructor would delete the pages just saved.
  pages.keep();

  // The pages the earlier save listed; only this draft's own files in this folder.
  if (previous) {
    for (const auto& old_path : *previous) {
      const fs::path p(old_path);
      if (p.parent_path() != dir || !readDraftPageName(p.filename().string(), draft_id)) continue;
      // A failed removal does not fail the save, since the row no longer refers to the file.
      std::error_code ec;
      fs::remove(p, ec);
    }
  }
  return draft_id;
}

// Does nothing when there is no store or folder, and reports no error to the caller.
void LocalDrafts::removeUnlistedPages() {
  const std::shared_ptr<core::Store> store = secure_.store();
  if (!store) return;
  fs::path dir;
  try {
    dir = ensureDraftImagesDir();
  } catch (const std::exception&) {
    return;
  }
  // Holds the full paths as the rows store them, gathered over all drafts, because the folder is
  // shared by them.
  std::set<std::string> listed;
  try {
    store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT image_paths_json FROM local_velmora_drafts_v2");
      while (stmt.step()) {
        for (const auto& path : parsePathList(stmt.text(0)).value_or(std::vector<std::string>{})) listed.insert(path);
      }
    });
  } catch (const core::StoreError&) {
    return;  // without the list nothing can be told apart; the next start tries again
  }
  removePageFilesIn(dir, listed);
}

// Sorting the times as text gives the right order because they run from year down to milliseconds
// in fixed widths. The page files are not read for the list.
std::vector<DraftListItem> LocalDrafts::GetLocalVelmoraDrafts() {
  const std::shared_ptr<core::Store> store = requireStore(secure_);
  try {
    return store->with([](core::Connection& c) {
      std::vector<DraftListItem> items;
      core::Statement stmt =
          c.prepare("SELECT id, title, fields_json, updated_at FROM local_velmora_drafts_v2 ORDER BY updated_at DESC");
      while (stmt.step()) {
        items.push_back({stmt.text(0), stmt.text(1), stmt.text(2), base::sqliteToRfc3339(stmt.text(3))});
      }
      return items;
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

LocalDraftMeta LocalDrafts::GetLocalVelmoraDraft(const std::string& id) {
  const std::shared_ptr<core::Store> store = requireStore(secure_);
  LocalDraftMeta meta;
  std::string paths_json;
  try {
    const bool found = store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare(
          "SELECT id, title, fields_json, strokes_json, target_users_json, original_file_name, updated_at, "
          "image_paths_json FROM local_velmora_drafts_v2 WHERE id = ?");
      stmt.bindAll(id);
      if (!stmt.step()) return false;
      // The columns are taken in the order of the record's fields, so the SELECT and
      // LocalDraftMeta must change together. The last field, the images, stays empty until the
      // files are read.
      meta = {stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4), stmt.text(5), stmt.text(6), {}};
      paths_json = stmt.text(7);
      return true;
    });
    // An unknown id is an error here, with the same prefix as a failed read.
    if (!found) throw core::OpError(std::string(kReadFailed) + kNoRows);
  } catch (const core::StoreError& e) {
    throw core::OpError(kReadFailed + std::string(e.what()));
  }
  meta.updated_at = base::sqliteToRfc3339(meta.updated_at);

  // JSON null, an unreadable list or files deleted by hand leave pages out; the draft still opens.
  const auto paths = parsePathList(paths_json);
  if (!paths) return meta;
  std::vector<std::string> images;
  for (const auto& path : *paths) {
    // A file that can't be read is skipped without leaving a gap: if page 2 of 3 is missing, page
    // 3 becomes the second image. The position in the result is therefore not a page number.
    if (auto bytes = readWhole(path)) images.push_back(base::base64Encode(*bytes));
  }
  // When no file could be read, the images keep their initial value instead of becoming an empty
  // list.
  if (!images.empty()) meta.page_images_base64 = std::move(images);
  return meta;
}

// The list is fetched first, since it is gone once the row is deleted. Files go before the row: if
// deleting the row then fails, the draft still opens without its images. An unknown id removes
// nothing and is not an error.
void LocalDrafts::DeleteLocalVelmoraDraft(const std::string& id) {
  const std::shared_ptr<core::Store> store = requireStore(secure_);
  try {
    const std::optional<std::string> paths_json = store->with([&](core::Connection& c) -> std::optional<std::string> {
      core::Statement stmt = c.prepare("SELECT image_paths_json FROM local_velmora_drafts_v2 WHERE id = ?");
      stmt.bindAll(id);
      if (!stmt.step()) return std::nullopt;
      return stmt.text(0);
    });
    if (paths_json) {
      if (const auto paths = parsePathList(*paths_json)) {
        for (const auto& path : *paths) {
          // A file that is already gone or can't be removed does not keep the row from being
          // deleted.
          std::error_code ec;
          fs::remove(path, ec);
        }
      }
    }
    store->with([&](core::Connection& c) { c.exec("DELETE FROM local_velmora_drafts_v2 WHERE id = ?", id); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::documents
