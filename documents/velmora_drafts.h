#pragma once
// The velmora documents a teacher has not sent yet, kept on the machine: a row each in the secure
// store, and the page images as files in draft_images. Every JSON text is kept verbatim.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::documents {

inline constexpr char kDraftStoreMissing[] = "로컬 DB 미초기화";
inline constexpr char kDraftIdUnsafe[] = "초안 ID에 사용할 수 없는 문자가 있습니다";

struct DraftListItem {
  std::string id;
  std::string title;
  std::string fields_json;
  std::string updated_at;
};
KESTROWAN_RECORD(DraftListItem, id, title, fields_json, updated_at)

struct LocalDraftMeta {
  std::string id;
  std::string title;
  std::string fields_json;
  std::string strokes_json;
  std::string target_users_json;
  std::string original_file_name;
  std::string updated_at;
  std::optional<std::vector<std::string>> page_images_base64;  // null when there is none
};
KESTROWAN_RECORD(LocalDraftMeta, id, title, fields_json, strokes_json, target_users_json, original_file_name,
                 updated_at, page_images_base64)

// draft_images in the program's data folder (platform::programDataDir); nothing when there is
// no such folder.
std::optional<std::filesystem::path> draftImagesDir();
// The same folder, created with its parents private to the user, as the rest of the profile;
// throws std::runtime_error naming the cause.
std::filesystem::path ensureDraftImagesDir();

// True when the id can stand as one part of a file name: no separators, no control characters,
// not starting with ".".
bool draftIdIsSafe(const std::string& id);

class LocalDrafts {
 public:
  explicit LocalDrafts(const core::SecureStore& secure) : secure_(secure) {}

  // Each throws core::OpError with the message the page shows.
  std::string SaveLocalVelmoraDraft(const std::string& id, const std::string& title, const std::string& fieldsJson,
                                    const std::string& strokesJson, const std::string& targetUsersJson,
                                    const std::string& fileName, const std::vector<std::string>& webpBase64Array);
  std::vector<DraftListItem> GetLocalVelmoraDrafts();
  LocalDraftMeta GetLocalVelmoraDraft(const std::string& id);
  void DeleteLocalVelmoraDraft(const std::string& id);

  // Removes the page files no draft lists (those of failed saves, or left by a crash); at start.
  void removeUnlistedPages();

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::documents
