#pragma once
// The text a word processor saved, as UTF-8: UTF-16 with its byte-order mark, UTF-8 with or
// without one, else the legacy Korean code page.
#include <string>
#include <string_view>

namespace kestrowan::documents {

std::string decodeHwpText(std::string_view bytes);

}  // namespace kestrowan::documents
