/*
 * Decodes Base64 and puts the bytes in a file, either at a path chosen in a save dialog or,
 * without asking, in a private export folder. Both dialog overloads go through saveChosen, which
 * runs the dialog, calls a lambda to do the writing and builds the result; the lambda answers an
 * empty text on success. Names are checked and data decoded before a dialog opens or a folder is
 * made, so bad input leaves the disk untouched.
 */
#include "documents/save_file.h"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <system_error>

#include "base/base64.h"
#include "base/whole_file.h"
#include "core/store_failure.h"
#include "documents/all_files_filter.h"
#include "documents/hwp_convert_folder.h"
#include "platform/dialogs.h"
#include "platform/private_dir.h"
#include "platform/window_context.h"

namespace kestrowan::documents {
namespace {

constexpr char kDecodeFailed[] = "데이터 디코딩 실패";
constexpr char kDialogFailed[] = "저장 다이얼로그 오류";
constexpr char kWriteFailed[] = "파일 저장 실패: ";
constexpr char kSaveTitle[] = "파일 저장";
constexpr char kFolderFailed[] = "폴더 생성 실패: ";

std::string errnoText(int err) { return std::generic_category().message(err); }

// Writes the whole content in place of what the path held, never through a link planted there;
// the reason of a failure, else "". `private_file`: readable by the user alone.
std::string writeWhole(const std::string& path, std::string_view bytes, bool private_file) {
  std::string reason;
  int error = 0;
  // A private file gets 0600 outright; otherwise the umask narrows 0644, so a umask of 027 gives
  // 0640.
  if (!base::replaceWholeFile(path, bytes, private_file ? 0600 : base::lessUmask(0644), &reason, &error))
    return core::withFileWriteFailure(reason, error);
  return {};
}

}  // namespace

std::string fileExtension(std::string_view file_name) {
  // Cutting at the last separator of either kind keeps a dot in a folder name out of the result:
  // "v1.2/notes" is reduced to "notes" and gives "", while "archive.tar.gz" gives ".gz".
  const size_t slash = file_name.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

namespace {

// The dialog steps; `write` puts the content at the chosen path and answers the reason of a
// failure, else "".
DownloadFileResult saveChosen(platform::WindowContext* ctx, const std::string& file_name,
                              const std::function<std::string(const std::string& path)>& write) {
  if (!ctx) return DownloadFileResult::failure(kDialogFailed);
  const std::string extension = fileExtension(file_name);
  platform::DialogOptions options;
  options.title = kSaveTitle;
  options.default_filename = file_name;
  options.filters = {{"파일 (*" + extension + ")", "*" + extension}, allFilesFilter()};
  const platform::DialogResult chosen = ctx->dialogs().saveFile(options);
  if (!chosen.error.empty()) return DownloadFileResult::failure(kDialogFailed);
  // An empty first path counts as a cancel too. The empty error is what lets a caller tell a
  // cancel from a failure.
  if (chosen.paths.empty() || chosen.paths.front().empty()) return {};

  const std::string& path = chosen.paths.front();
  if (std::string reason = write(path); !reason.empty()) return DownloadFileResult::failure(kWriteFailed + reason);
  DownloadFileResult saved;
  saved.success = true;
  saved.file_path = path;
  return saved;
}

}  // namespace

DownloadFileResult saveThroughDialog(platform::WindowContext* ctx, const std::string& file_name, std::string_view bytes) {
  return saveChosen(ctx, file_name, [&](const std::string& path) { return writeWhole(path, bytes, false); });
}

DownloadFileResult saveThroughDialog(platform::WindowContext* ctx, const std::string& file_name, int source) {
  return saveChosen(ctx, file_name, [&](const std::string& path) -> std::string {
    base::FileReplacement out(path, base::lessUmask(0644));
    std::string buffer(1 << 16, '\0');
    // Reading by explicit offset starts at byte 0 whatever position the descriptor has, and leaves
    // that position alone. A file of 100000 bytes can arrive as 65536, then 34464, then the 0 that
    // ends the loop; a short read just means another turn.
    for (off_t at = 0; !out.failed();) {
      const ssize_t n = ::pread(source, buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR) continue;
      // Returning before the commit leaves the chosen path as it was.
      if (n < 0) return errnoText(errno);
      if (n == 0) break;
      out.write(std::string_view(buffer.data(), static_cast<size_t>(n)));
      at += n;
    }
    out.commit();
    // Checked after the commit, so a failure there is reported as well as one from a write that
    // ended the loop.
    return out.failed() ? core::withFileWriteFailure(out.error(), out.errorNumber()) : std::string();
  });
}

DownloadFileResult FileSaver::SaveFileBytes(const std::string& fileName, const std::string& base64Data) {
  // A control character is refused before decoding: a NUL, for one, would end the name early once
  // it becomes a C path.
  if (holdsControlCharacter(fileName)) return DownloadFileResult::failure(std::string(kWriteFailed) + kNameHoldsControl);
  const auto bytes = base::base64Decode(base64Data);
  if (!bytes) return DownloadFileResult::failure(kDecodeFailed);
  const auto ctx = state_.ctx();
  return saveThroughDialog(ctx.get(), fileName, *bytes);
}

std::filesystem::path exportFolder(const std::filesystem::path& root) { return root / "exports" / "velmora_e2e_pdfs"; }

DownloadFileResult FileSaver::SaveFileBytesSilently(const std::string& fileName, const std::string& base64Data) {
  if (holdsControlCharacter(fileName)) return DownloadFileResult::failure(std::string(kWriteFailed) + kNameHoldsControl);
  const auto bytes = base::base64Decode(base64Data);
  if (!bytes) return DownloadFileResult::failure(kDecodeFailed);

  namespace fs = std::filesystem;
  std::error_code ec;
  // Only current_path sets ec, so a given working_dir_ passes the check below.
  const fs::path root = working_dir_.empty() ? fs::current_path(ec) : working_dir_;
  if (ec) return DownloadFileResult::failure(kFolderFailed + ec.message());
  // Signed documents name children and parents: both folders are ours alone, as the files are.
  const fs::path folder = exportFolder(root);
  // The parent comes first because the inner folder is made inside it; a failure at either stops
  // before the document is written.
  for (const fs::path& dir : {folder.parent_path(), folder}) {
    if (const auto err = platform::ensurePrivateDir(dir)) return DownloadFileResult::failure(kFolderFailed + *err);
  }

  // Only the last element, so a name with folders or ".." never writes outside the export folder.
  const fs::path path = folder / hwpInputCopyName(fileName);
  if (std::string reason = writeWhole(path.string(), *bytes, true); !reason.empty()) {
    return DownloadFileResult::failure(kWriteFailed + reason);
  }
  DownloadFileResult saved;
  saved.success = true;
  saved.file_path = path.string();
  return saved;
}

}  // namespace kestrowan::documents
