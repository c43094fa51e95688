/*
 * Finds where a chunk's body repeats the end of the chunk before it and puts a blank after that
 * repeat. One pass walks the stored chunks in document order, compares each with its predecessor
 * and rewrites the chunk row and its full-text row together. A key in rag_meta makes later calls
 * return at once.
 */
#include "knowledge/chunk_seams.h"

#include <map>
#include <vector>

namespace kestrowan::knowledge {
namespace {

constexpr const char* kMendedKey = "chunk_seam_blank";

// UTF-8 continuation bytes have the top bits 10: in "é" (C3 A9), A9 matches and C3 does not, so
// the pair counts as one character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct StoredChunk {
  std::string id, heading, chunk_text, display_text;
  int64_t index = 0;
};

}  // namespace

std::optional<std::string> bodyWithSeamBlank(std::string_view previous_body, std::string_view body, size_t overlap) {
  // Byte offsets in the previous body where each of its last `overlap` characters begins.
  std::vector<size_t> starts;
  for (size_t at = previous_body.size(); at > 0 && starts.size() < overlap;) {
    --at;
    if (!isContinuation(static_cast<unsigned char>(previous_body[at]))) starts.push_back(at);
  }
  // From the longest end to the shortest.
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const std::string_view end = previous_body.substr(*it);
    // An end as long as the body is skipped too, which keeps body[end.size()] below in range.
    if (end.size() >= body.size() || body.substr(0, end.size()) != end) continue;
    // Stops instead of trying shorter ends, since one of those could match by chance and put a
    // blank inside a word.
    if (isBlank(body[end.size()])) return std::nullopt;
    // Previous "one two" and body "twothree" share "two", which gives "two three".
    std::string mended(body.substr(0, end.size()));
    mended += ' ';
    mended += body.substr(end.size());
    return mended;
  }
  return std::nullopt;
}

void mendChunkSeams(core::Connection& db) {
  {
    auto done = db.prepare("SELECT 1 FROM rag_meta WHERE key = ?");
    done.bindAll(std::string(kMendedKey));
    if (done.step()) return;
  }
  // Maps chunk id to rowid up front, sparing a search of rag_fts per mended chunk.
  std::map<std::string, int64_t> fts_rows;
  {
    auto rows = db.prepare("SELECT rowid, chunk_id FROM rag_fts");
    while (rows.step()) fts_rows[rows.text(1)] = rows.integer(0);
  }
  auto chunk_update = db.prepare("UPDATE rag_chunks SET chunk_text = ?, display_text = ? WHERE id = ?");
  auto fts_update = db.prepare("UPDATE rag_fts SET chunk_text = ?, display_text = ? WHERE rowid = ?");
  auto rows = db.prepare(
      "SELECT doc_id, id, chunk_index, heading_context, chunk_text, display_text FROM rag_chunks ORDER BY doc_id, chunk_index");
  std::string doc;
  StoredChunk previous;
  bool have_previous = false;
  while (rows.step()) {
    // Fields fill in declaration order, so column 2, the index, comes last.
    StoredChunk chunk{rows.text(1), rows.text(3), rows.text(4), rows.text(5), rows.integer(2)};
    const std::string chunk_doc = rows.text(0);
    // A gap in the index also breaks the pair: chunk 4 is not compared with chunk 2.
    const bool same_section =
        have_previous && chunk_doc == doc && chunk.heading == previous.heading && chunk.index == previous.index + 1;
    const std::string& text = chunk.chunk_text;
    const std::string& display = chunk.display_text;
    // The stored text is the heading line and then the body; a row of another shape is left as it is.
    const bool framed = text.size() >= display.size() && text.compare(text.size() - display.size(), display.size(), display) == 0;
    if (same_section && framed) {
      if (std::optional<std::string> mended = bodyWithSeamBlank(previous.display_text, display)) {
        // Keeps the heading in front: "H\ntwothree" becomes "H\ntwo three".
        const std::string mended_text = text.substr(0, text.size() - display.size()) + *mended;
        chunk_update.bindAll(mended_text, *mended, chunk.id);
        chunk_update.run();
        chunk_update.reset();
        if (const auto fts = fts_rows.find(chunk.id); fts != fts_rows.end()) {
          fts_update.bindAll(mended_text, *mended, fts->second);
          fts_update.run();
          fts_update.reset();
        }
      }
    }
    // The seam follows the previous chunk's body as it was cut, before any mending.
    doc = chunk_doc;
    previous = std::move(chunk);
    have_previous = true;
  }
  // Written last, so a pass that throws leaves no mark and the next call starts over.
  db.exec("INSERT OR REPLACE INTO rag_meta (key, value) VALUES (?, '1')", std::string(kMendedKey));
}

}  // namespace kestrowan::knowledge
