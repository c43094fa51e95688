#pragma once
// The temporary folder of one conversion: made fresh with its prefix, holding the input copy,
// removed with everything in it when the conversion returns.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrowan::documents {

// The copy's name inside the folder: the last element of the given name, split at "/" and
// "\", so no name can point outside the folder; "", "." and ".." become a fixed name.
std::string hwpInputCopyName(const std::string& input_name);

// A name or path from the page holding a control character (NUL included, which would cut the
// name short at the file call; C1 controls too) is refused with this text before any file call.
inline constexpr const char* kNameHoldsControl = "파일 이름에 쓸 수 없는 문자가 있습니다";
bool holdsControlCharacter(std::string_view name);

class ConversionFolder {
 public:
  // nullopt when the folder cannot be made.
  static std::optional<ConversionFolder> create(const std::filesystem::path& temp_dir, const std::string& prefix);
  ~ConversionFolder();
  ConversionFolder(ConversionFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ConversionFolder& operator=(ConversionFolder&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ConversionFolder(const ConversionFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes the copy (mode 0644) and gives its path. A failed write sets `failure` to its reason
  // (the full-disk wording when there was no room); without `failure` it shows up later, when
  // the reader finds the copy short.
  std::filesystem::path writeInput(const std::string& input_name, const std::string& bytes,
                                   std::string* failure = nullptr) const;

 private:
  explicit ConversionFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace kestrowan::documents
