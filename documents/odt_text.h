#pragma once
// The text of an ODT file held in memory, read from its content.xml within the same bounds as
// an HWPX document's parts.
#include <optional>
#include <string>

namespace kestrowan::documents {

inline constexpr const char* kOdtOpenFailed = "ODT 파일 열기 실패";
inline constexpr const char* kOdtNoContent = "content.xml을 찾을 수 없습니다";
inline constexpr const char* kOdtContentOpenFailed = "content.xml 읽기 실패";
inline constexpr const char* kOdtContentReadFailed = "내용 읽기 실패";
inline constexpr const char* kOdtEmpty = "추출된 텍스트가 없습니다";

// The text, or nullopt with the message in `error`.
std::optional<std::string> readOdtText(const std::string& bytes, std::string& error);

}  // namespace kestrowan::documents
