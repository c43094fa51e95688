#pragma once
// The compound file (OLE2 structured storage) that holds a binary HWP document: a small file
// system of named streams in storages. Read whole into memory with every chain and count checked,
// and written back with the same directory, so streams no edit touched keep their bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrowan::hwp {

struct CompoundLimits {
  size_t file_bytes = 256u << 20;
  size_t entries = 10000;
};

class CompoundFile {
 public:
  // nullopt for anything that is not a well-formed compound file within the limits.
  static std::optional<CompoundFile> fromBytes(const std::string& bytes, const CompoundLimits& limits = {});

  // Streams by path ("BodyText/Section0"), in the directory's order.
  std::vector<std::string> streamPaths() const;
  const std::string* stream(const std::string& path) const;
  // Replaces the bytes of an existing stream; false when there is none of that path.
  bool setStream(const std::string& path, std::string bytes);
  // The file again, version 3 with 512-byte sectors: the same entries, names, class ids, times
  // and tree, each stream with its current bytes.
  std::string toBytes() const;

 private:
  struct Entry {
    std::string raw;   // the 128-byte directory entry as read
    std::string path;  // empty for storages and unused entries
    int type = 0;
    std::string data;
  };
  std::vector<Entry> entries_;
};

}  // namespace kestrowan::hwp
