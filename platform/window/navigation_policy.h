#pragma once
// Where the program's web views may go. The main view shows only the bridge's pages: an outside
// web address goes to the system's browser, anything else is refused, so a link in a model answer
// or a document can never take the program's only window away.
#include <string>

namespace kestrowan::platform {

enum class NavigationVerdict {
  kStay,         // the bridge's own pages and the blank page of a printable view
  kOpenOutside,  // an http(s) address elsewhere: handed to the opener
  kRefuse,       // any other address (file:, javascript:, custom schemes, ...)
};

// `app_origin` is the bridge's origin, "http://127.0.0.1:<port>".
NavigationVerdict judgeNavigation(const std::string& app_origin, const std::string& uri);

// Only the bridge's own pages read and write the clipboard.
bool grantsClipboard(const std::string& app_origin, const std::string& page_uri);

}  // namespace kestrowan::platform
