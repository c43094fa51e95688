#pragma once
// Which queued requests may carry the bearer token to the school server: the methods the roster
// pages queue and a path below "/api/" that cannot leave it.
#include <string_view>

namespace kestrowan::session {

bool isQueueableMethod(std::string_view method);
// Begins "/api/"; no scheme or host, no "." or ".." segment (also percent-encoded), no blank,
// control character, backslash or fragment.
bool isQueueablePath(std::string_view path);

}  // namespace kestrowan::session
