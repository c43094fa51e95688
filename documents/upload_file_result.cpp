/*
 * Turns the server's reply into an upload record, refusing the whole reply when one field has the
 * wrong type.
 */
#include "documents/upload_file_result.h"

#include <cmath>

namespace kestrowan::documents {
namespace {

// A missing or null size is accepted and leaves `out` as it was.
bool readSize(const base::Json& reply, int64_t& out) {
  const auto it = reply.find("size");
  if (it == reply.end() || it->is_null()) return true;
  if (it->is_number_integer()) {
    // A larger unsigned value would turn negative in int64_t.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    out = it->get<int64_t>();
    return true;
  }
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // 12.0 is taken as 12 and 12.5 is refused; the bound stays below 2^63, so the cast can't
    // overflow.
    if (std::trunc(d) != d || std::fabs(d) > 9.0e18) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

}  // namespace

std::optional<UploadFileResult> parseUploadReply(const std::string& body) {
  const auto reply = base::parseJson(body);
  if (!reply || !reply->is_object()) return std::nullopt;
  UploadFileResult r;
  if (!base::readTextField(*reply, "id", r.id) || !base::readTextField(*reply, "file_name", r.file_name) ||
      !base::readTextField(*reply, "content_type", r.content_type) || !base::readTextField(*reply, "url", r.url) ||
      !readSize(*reply, r.size)) {
    return std::nullopt;
  }
  return r;
}

}  // namespace kestrowan::documents
