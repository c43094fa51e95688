#pragma once
// Chunks cut before a blank came between the carried tail and the lines after it hold the tail's
// last word fused with the next line's first, which full-text search cannot find. Their bodies
// are mended once, in place: the vectors made of them stay.
#include <optional>
#include <string>
#include <string_view>

#include "core/store.h"

namespace kestrowan::knowledge {

// The body with a blank after the carried tail: the longest end of the previous chunk's body,
// at most `overlap` characters, that begins this one. Nothing when there is no such end or a
// blank already follows it.
std::optional<std::string> bodyWithSeamBlank(std::string_view previous_body, std::string_view body, size_t overlap = 100);

// Once per database (remembered in rag_meta): every stored chunk after the first of its section
// gets that blank in its chunk, display and full-text rows. Throws StoreError.
void mendChunkSeams(core::Connection& db);

}  // namespace kestrowan::knowledge
