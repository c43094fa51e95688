// The least program that indexes a document as IndexDocument does: the same chunking, the same
// embedding requests on one kept-alive plain HTTP/1.1 connection (no owner check, no pool), and
// the same rows written one statement at a time to a plain SQLite file of the same tables.
#pragma once

#include <filesystem>
#include <string>

namespace kestrowan::knowledge::bench {

struct PlainIndexRun {
  double ms = 0;
  size_t chunks = 0;
};

// Times chunking `text`, asking 127.0.0.1:`port` for each chunk's vector and writing the rows to
// a new file at `file`; throws std::runtime_error when any step fails.
PlainIndexRun plainIndexFloor(int port, const std::string& title, const std::string& text,
                              const std::filesystem::path& file);

}  // namespace kestrowan::knowledge::bench
