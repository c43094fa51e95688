#pragma once
// One temporary file of an operation: created new (never an existing file), private to the
// user, removed when the operation lets go of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::documents {

class TempFile {
 public:
  // An empty file named prefix + a random part + suffix in `dir`; nullopt when it cannot be made.
  static std::optional<TempFile> create(const std::filesystem::path& dir, const std::string& prefix,
                                        const std::string& suffix);
  ~TempFile();
  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Replaces the content; false when the bytes could not all be written.
  bool write(std::string_view bytes) const;

 private:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace kestrowan::documents
