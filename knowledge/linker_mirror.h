#pragma once
// The teacher's quick links mirrored into the secure store, read back while the school server
// cannot be reached.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::knowledge {

struct Bookmark {
  std::string id;
  std::string title;
  std::string url;
  std::string student_url;
  std::string category;
  bool is_shared = false;
  bool share_teachers = false;
  bool share_class = false;
  std::string target_ids;
  bool is_own = false;
  int64_t sort_order = 0;
};

KESTROWAN_RECORD(Bookmark, id, title, url, student_url, category, is_shared, share_teachers, share_class,
                 target_ids, is_own, sort_order)

// The page's list; other keys are ignored, null members take their zero value. Throws
// core::OpError when the text is not a list of links.
std::vector<Bookmark> parseBookmarks(std::string_view links_json);

class LinkerMirror {
 public:
  explicit LinkerMirror(const core::SecureStore& secure) : secure_(secure) {}

  // Replaces the mirror as a whole; after a failure the previous rows stay.
  void SyncLinkers(const std::string& linkersJSON);
  // By sort order; empty without a store or when the query fails.
  std::vector<Bookmark> GetLocalLinkers() const;

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::knowledge
