#pragma once
// The steps every conversion of a document the page sends takes: the name checked, the bytes
// decoded and copied into a fresh folder; and the converted file put into the result record.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/base64.h"
#include "documents/hwp_convert_folder.h"

namespace kestrowan::documents {

// What a conversion reads back from its own folder at most: far beyond a real result, short of
// what the program could hold with its base64 copy.
inline constexpr std::uintmax_t kMaxConvertedFileBytes = std::uintmax_t{1} << 30;

struct ConversionInput {
  std::optional<ConversionFolder> folder;
  std::filesystem::path input;
  size_t size = 0;            // of the decoded document
  std::string write_failure;  // why the copy could not be written; empty when it was
  std::string error;          // as the result says it: a control character, bad base64 or no folder
};

// The copy of the document in a fresh folder named with `prefix` under `temp_dir`.
ConversionInput prepareConversionInput(const std::filesystem::path& temp_dir, const std::string& prefix,
                                       const std::string& name, const std::string& base64);

// A successful result: the converted file's name, its size and its bytes in base64.
template <typename Result>
void setConvertedFile(Result& result, std::string file_name, const std::string& bytes) {
  result.success = true;
  result.file_name = std::move(file_name);
  result.size = static_cast<int64_t>(bytes.size());
  result.data = base::base64Encode(bytes);
}

}  // namespace kestrowan::documents
