#pragma once
// The text a failed write of the teacher's records reports: a full disk in Korean with SQLite's
// own words after it, any other failure as SQLite gives it.
#include <string>

#include "core/store.h"

namespace kestrowan::core {

inline constexpr const char* kStoreFullText = "저장 공간이 부족하여 저장하지 못했습니다";

std::string storeFailureText(const StoreError& e);
// The same for a write whose try also covers other failures: those keep their own text.
std::string storeFailureText(const std::exception& e);
// The reason of a failed file write (an errno): the same full-disk wording when the disk, a quota
// or a size limit left no room, else the system's text; never the file's path.
std::string fileWriteFailureText(int error);
// `text` with that reason after it in parentheses, unless it already ends with it.
std::string withFileWriteFailure(const std::string& text, int error);

}  // namespace kestrowan::core
