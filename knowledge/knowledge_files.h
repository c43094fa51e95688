#pragma once
// Where the mirrored documents' files live and what they are called.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrowan::knowledge {

inline constexpr const char* kKnowledgeFilesFolder = "knowledge_files";

// The extension of the original file name, else of the file URL, as written; else ".pdf" when
// either mentions pdf in any case, else ".hwp".
std::string getSafeExt(std::string_view original_filename, std::string_view file_url);

// A name that stays inside its folder: not empty, ".", "..", and without "/", "\" or NUL.
bool isPlainName(std::string_view name);
// The document's file name (the id followed by the extension), or nullopt when the server's id or
// extension would name something other than a file of the folder.
std::optional<std::string> knowledgeFileName(std::string_view doc_id, std::string_view ext);

// The server path with each "/"-separated piece percent-encoded as one path segment, with a
// leading "/".
std::string encodeFilePath(std::string_view file_url);

// `knowledge_files` in the user's private profile folder (beside the running executable only when
// no profile folder can be formed), or `override_dir` when given; created 0700 whenever looked up.
// The school's documents may name students, so they are kept where other users cannot read them.
std::filesystem::path getKnowledgeDir(const std::filesystem::path& override_dir = {});

}  // namespace kestrowan::knowledge
