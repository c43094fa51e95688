// The ODT reader on arbitrary archives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents/odt_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both the returned value and the error text are dropped: a run only shows that reading ends.
  std::string error;
  (void)kestrowan::documents::readOdtText(std::string(reinterpret_cast<const char*>(data), size), error);
  return 0;
}
