#include "core/local_wipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/time_format.h"
#include "core/schema.h"

namespace kestrowan::core {
namespace {

// Written first, so that a wipe cut short still keeps the copy from being restored.
void holdBackRestore(const std::filesystem::path& hold_file) {
  const int fd = ::open(hold_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string stamp = base::formatRfc3339Utc(std::chrono::system_clock::now()) + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, stamp.data(), stamp.size());
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void LocalWipe::ClearAllLocalData() {
  const auto store = secure_.store();
  if (!store) return;

  std::lock_guard copy_lock(backup_.copyMutex());
  holdBackRestore(backup_.paths().restore_hold_file);
  for (const auto table : kSchemaTables) {
    try {
      // The table name is one of our own constants, never outside input.
      store->with([&](Connection& c) { c.exec("DELETE FROM " + std::string(table)); });
    } catch (const StoreError&) {
    }
  }
  for (const char* key : {"personal_profile", "personal_session"}) {
    try {
      store->with([&](Connection& c) { c.exec("DELETE FROM app_settings WHERE key = ?", key); });
    } catch (const StoreError&) {
    }
  }
}

}  // namespace kestrowan::core
