#pragma once
// The record of one upload to the school server's file store. It is successful when `error` is
// empty; a failed record has every other key empty or 0.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/record.h"

namespace kestrowan::documents {

struct UploadFileResult {
  bool success = false;
  std::string id;
  std::string file_name;
  std::string content_type;
  int64_t size = 0;
  std::string url;    // omitted from the JSON when empty
  std::string error;  // omitted from the JSON when empty

  static UploadFileResult failure(std::string message) {
    UploadFileResult r;
    r.error = std::move(message);
    return r;
  }
};

KESTROWAN_RECORD(UploadFileResult, success, id, file_name, content_type, size, (url, omitted), (error, omitted))

// The server's reply to an accepted upload: an object whose keys, where present, have the types
// of the record. Nothing when the reply is not such an object.
std::optional<UploadFileResult> parseUploadReply(const std::string& body);

}  // namespace kestrowan::documents
