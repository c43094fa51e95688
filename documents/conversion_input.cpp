/*
 * Checks the name, decodes the bytes and only then creates the folder, so a bad name or bad base64
 * leaves nothing on disk; each of these failures returns at once with error set.
 */
#include "documents/conversion_input.h"

#include "documents/hwp_convert.h"

namespace kestrowan::documents {

ConversionInput prepareConversionInput(const std::filesystem::path& temp_dir, const std::string& prefix,
                                       const std::string& name, const std::string& base64) {
  ConversionInput p;
  if (holdsControlCharacter(name)) {
    p.error = kNameHoldsControl;
    return p;
  }
  const std::optional<std::string> bytes = base::base64Decode(base64);
  if (!bytes) {
    p.error = kHwpDecodeFailed;
    return p;
  }
  p.folder = ConversionFolder::create(temp_dir, prefix);
  if (!p.folder) {
    p.error = kHwpTempFolderFailed;
    return p;
  }
  p.size = bytes->size();
  // A failed copy shows in write_failure alone; error stays empty.
  p.input = p.folder->writeInput(name, *bytes, &p.write_failure);
  return p;
}

}  // namespace kestrowan::documents
