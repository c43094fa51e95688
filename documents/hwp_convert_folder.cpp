/*
 * Gives a conversion its own uniquely named folder, writes the input copy into it and deletes the
 * folder with its contents on destruction. Ownership moves with the object, so one live object is
 * responsible for each folder.
 */
#include "documents/hwp_convert_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/exclusive_file.h"
#include "core/store_failure.h"

namespace kestrowan::documents {

namespace fs = std::filesystem;

std::string hwpInputCopyName(const std::string& input_name) {
  const size_t cut = input_name.find_last_of("/\\");
  std::string last = cut == std::string::npos ? input_name : input_name.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return "input";
  return last;
}

bool holdsControlCharacter(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass as
    // below 0x20, refusing all Korean names.
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

std::optional<ConversionFolder> ConversionFolder::create(const fs::path& temp_dir, const std::string& prefix) {
  std::string pattern = (temp_dir / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards. It fails when
  // temp_dir does not exist.
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return ConversionFolder(fs::path(pattern));
}

ConversionFolder::~ConversionFolder() {
  // A moved-from folder has an empty path and must delete nothing.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path ConversionFolder::writeInput(const std::string& input_name, const std::string& bytes,
                                      std::string* failure) const {
  const fs::path copy = path_ / hwpInputCopyName(input_name);
  int error = base::writeNewFile(copy, bytes);
  if (error == 0 && ::chmod(copy.c_str(), 0644) != 0) error = errno;
  if (failure) *failure = error == 0 ? std::string() : core::fileWriteFailureText(error);
  return copy;
}

}  // namespace kestrowan::documents
