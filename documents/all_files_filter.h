#pragma once
// The filter every file dialog of the documents offers last: all files.
#include "platform/dialogs.h"

namespace kestrowan::documents {

inline platform::FileFilter allFilesFilter() { return {"모든 파일 (*.*)", "*.*"}; }

}  // namespace kestrowan::documents
