/*
 * Turns name and data pairs into the bytes of a ZIP archive and takes such bytes apart again. Both
 * directions go through a libzip memory source, and entries keep their order, so a test can check
 * which part comes first. Bytes that don't open as an archive give an empty list.
 */
#pragma once
// Builds and reads ZIP archives in tests, with libzip, in memory.
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace kestrowan::hwp::testing {

using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;

inline std::string makeArchive(const ArchiveEntries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Closing the archive gives up its reference to the sink; this extra one keeps the finished
  // bytes readable until the free below.
  zip_source_keep(sink);
  zip_t* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : entries) {
    // With the last argument 0 libzip neither copies nor frees the data, so entries must stay
    // alive until zip_close has written it.
    zip_source_t* src = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, i, name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  zip_close(archive);
  std::string bytes;
  zip_source_open(sink);
  char buffer[65536];
  zip_int64_t n;
  while ((n = zip_source_read(sink, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
  zip_source_close(sink);
  zip_source_free(sink);
  zip_error_fini(&error);
  return bytes;
}

struct ReadEntry {
  std::string name;
  std::string data;
  bool stored = false;
};

inline std::vector<ReadEntry> readArchive(const std::string& bytes) {
  std::vector<ReadEntry> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!archive) {
    // A failed open leaves the source with the caller; after a successful one zip_discard releases
    // it together with the archive.
    zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, i, 0, &st);
    ReadEntry e{st.name, std::string(st.size, '\0'), st.comp_method == ZIP_CM_STORE};
    zip_file_t* f = zip_fopen_index(archive, i, 0);
    zip_fread(f, e.data.data(), st.size);
    zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_discard(archive);
  zip_error_fini(&error);
  return out;
}

}  // namespace kestrowan::hwp::testing
