/*
 * Fills document templates with values and previews the result. The .hwpx way runs an external
 * filler that takes its values from a temporary JSON file; the .hwp way goes through fill_. Each
 * preview fills a temporary copy, loads it with LoadLocalHwpInfo and lets the TempFile remove it
 * on return. Failures travel in several forms: a JSON text with success false, a LocalHwpInfo with
 * an error, an empty path, or an OpError from OpenFileNatively.
 */
#include "documents/template_fields.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/json.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "documents/temp_file.h"
#include "hwp/document_budget.h"
#include "platform/dialogs.h"
#include "platform/window_context.h"

namespace kestrowan::documents {
namespace {

// PreviewHwpx reads the error and success keys back out of this text, so they must keep their
// names and types. The filler's stderr is added except when the run stopped at the size limit.
std::string runFailureAnswer(const char* prefix, const base::ProcessResult& run) {
  base::Json answer = base::Json::object();
  // A template stopped at a limit says so; the same template would stop there again.
  answer["error"] = quenloStop(run) == base::ChildEnd::kTooLarge ? std::string(prefix) + hwp::kDocumentTooLarge
                                                                  : prefix + quenloRunError(run) + "\n" + run.err;
  answer["success"] = false;
  return base::dumpJson(answer);
}

LocalHwpInfo infoError(std::string error) {
  LocalHwpInfo info;
  info.error = std::move(error);
  return info;
}

// The first chosen path, or "" when cancelled, failed or no window exists.
std::string chosenPath(const core::AppState& state, bool save, const platform::DialogOptions& options) {
  const auto ctx = state.ctx();
  if (!ctx) return "";
  const platform::DialogResult chosen = save ? ctx->dialogs().saveFile(options) : ctx->dialogs().openFile(options);
  if (!chosen.error.empty() || chosen.paths.empty()) return "";
  return chosen.paths.front();
}

}  // namespace

std::string fillerAnswer(const std::string& output) {
  // Drops what was printed before the JSON: ready {"success":true} becomes {"success":true}.
  // Output without a brace is returned unchanged, so the result is not certain to be JSON.
  const size_t brace = output.find('{');
  return brace == std::string::npos || brace == 0 ? output : output.substr(brace);
}

std::string TemplateFields::SelectTemplateFile() {
  platform::DialogOptions options;
  options.title = kTemplateDialogTitle;
  options.filters = {{kTemplateFilterName, kTemplateFilterPattern}};
  return chosenPath(state_, false, options);
}

std::string TemplateFields::SelectSaveFile() {
  platform::DialogOptions options;
  options.title = kTargetDialogTitle;
  options.default_filename = kTargetDefaultName;
  options.filters = {{kTargetFilterName, kTargetFilterPattern}};
  return chosenPath(state_, true, options);
}

std::string TemplateFields::ExtractHwpFields(const std::string& templatePath) {
  const base::ProcessResult run = quenlo_.run(kQuenloFiller, {"extract", templatePath});
  if (!run.success()) return runFailureAnswer(kFieldsRunFailed, run);
  return fillerAnswer(run.out);
}

std::string TemplateFields::FillHwpxWithQuenlo(const std::string& templatePath, const std::string& targetPath,
                                               const std::string& jsonValues) {
  // Must stay in scope until the filler has finished, since its destructor deletes the file the
  // filler reads.
  std::optional<TempFile> values = TempFile::create(temp_dir_, "values_", ".json");
  if (!values) return kValuesFileFailed;
  if (!values->write(jsonValues)) {
    // Said here: the filler would read short values and blame them.
    base::Json answer = base::Json::object();
    // EIO stands in when errno is 0, so the text is built from a real error number.
    answer["error"] = "Temp JSON 생성 실패 (" + core::fileWriteFailureText(errno ? errno : EIO) + ")";
    answer["success"] = false;
    return base::dumpJson(answer);
  }
  const base::ProcessResult run = quenlo_.run(kQuenloFiller, {"fill", templatePath, targetPath, values->path().string()});
  if (!run.success()) return runFailureAnswer(kFillerRunFailed, run);
  return fillerAnswer(run.out);
}

LocalHwpInfo TemplateFields::PreviewHwpx(const std::string& templatePath, const std::string& jsonValues) {
  std::optional<TempFile> copy = TempFile::create(temp_dir_, "preview_", ".hwpx");
  if (!copy) return infoError(kPreviewCopyFailed);
  const std::string answer = FillHwpxWithQuenlo(templatePath, copy->path().string(), jsonValues);
  // Only a JSON object whose success is boolean false stops the preview; any other answer, even
  // one that does not parse, goes on to loading the copy.
  if (std::optional<base::Json> parsed = base::parseJson(answer); parsed && parsed->is_object()) {
    const auto success = parsed->find("success");
    if (success != parsed->end() && success->is_boolean() && !success->get<bool>()) {
      const auto error = parsed->find("error");
      return infoError(kPreviewFillFailed +
                       (error != parsed->end() && error->is_string() ? error->get<std::string>() : std::string()));
    }
  }
  // The result is built before the copy is destroyed, so the file still exists while it is read.
  return fill_.LoadLocalHwpInfo(copy->path().string());
}

LocalHwpInfo TemplateFields::PreviewHwp(const std::string& templatePath, const std::string& jsonValues) {
  std::optional<TempFile> copy = TempFile::create(temp_dir_, "preview_", ".hwp");
  if (!copy) return infoError(kPreviewCopyFailed);
  std::map<std::string, std::string> values;
  std::optional<base::Json> parsed = base::parseJson(jsonValues);
  if (!parsed || !parsed->is_object()) return infoError(kPreviewValuesInvalid);
  for (const auto& [key, value] : parsed->items()) {
    // The values must be one flat object of strings: {"name":"Kim","age":7} is refused for the
    // number 7, and the fill is not started.
    if (!value.is_string()) return infoError(kPreviewValuesInvalid);
    values.emplace(key, value.get<std::string>());
  }
  const FillHwpTemplateResult filled = fill_.FillHwpTemplateMulti(templatePath, values, copy->path().string());
  if (!filled.success) return infoError(kPreviewFillFailed + filled.error);
  return fill_.LoadLocalHwpInfo(copy->path().string());
}

void TemplateFields::OpenFileNatively(const std::string& path) {
  // An absolute path never begins with "-", so the opener cannot take it for an option; an empty
  // one stays empty rather than becoming the working folder.
  std::string target = path;
  std::error_code ec;
  if (!path.empty()) {
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be worked out, the opener gets the path as it was given.
    if (!ec) target = absolute.string();
  }
  if (std::optional<std::string> error = opener_.open(target)) throw core::OpError(*error);
}

int64_t TemplateFields::GetFileModTimeMs(const std::string& path) {
  struct stat st {};
  // 0 covers both an empty path and a file that stat cannot reach, so a caller cannot tell these
  // from a time at the epoch.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  // Nanoseconds are cut to whole milliseconds, not rounded: 12 s and 345678901 ns give 12345.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

}  // namespace kestrowan::documents
