#pragma once
// A file opened for reading at offsets, closed with its last holder. Lets an upload stream a file
// of up to a gigabyte without holding it in memory.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrowan::documents {

class ReadOnlyFile {
 public:
  // Nothing when the file cannot be opened; `error` then reads "open <path>: <reason>".
  static std::shared_ptr<ReadOnlyFile> open(const std::string& path, std::string& error);

  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The size in bytes; nothing when it cannot be read.
  std::optional<int64_t> size() const;
  // Up to `length` bytes from `offset`; the count read (0 at the end) or -1 on a failure.
  int64_t readAt(int64_t offset, char* buffer, size_t length) const;

 private:
  int fd_;
};

}  // namespace kestrowan::documents
