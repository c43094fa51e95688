/*
 * Turns a Base64 document into a PDF, an image or plain text by passing it through files in a
 * temporary folder, and looks for an installed word processor. Both conversions take the same
 * path: prepare the input copy, send a task to the worker, wait, then read the output back whole.
 * Each step leaves its failure as text in the result and ends the call there. The prepared input
 * owns the folder, so it has to stay in scope until the output has been read.
 */
#include "documents/hwp_convert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/whole_file.h"
#include "documents/conversion_input.h"
#include "documents/hwp_convert_text.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

constexpr const char* kComRegistered = "COM 등록됨";
constexpr const char* kComPath = "Registry";
constexpr const char* kProbeProgIds[] = {"HWPFrame.HwpObject", "Hwp.HwpObject", "HWPFrame.HwpObject.1"};

struct HancomFolder {
  const char* base;
  const char* vendor;
  const char* product;
  const char* version;
};
// The order is the preference, since the first folder that exists wins. With both "Hwp 2022" and
// "Hwp 2020" under ProgramFiles the answer is 2022, but a 2020 there also beats a 2024 under
// ProgramFiles(x86).
constexpr HancomFolder kHancomFolders[] = {
    {"ProgramFiles", "HNC", "Hwp 2024", "2024"},      {"ProgramFiles", "HNC", "Office 2024", "2024"},
    {"ProgramFiles", "HNC", "Hwp 2022", "2022"},      {"ProgramFiles", "HNC", "Office 2022", "2022"},
    {"ProgramFiles", "HNC", "Hwp 2020", "2020"},      {"ProgramFiles(x86)", "HNC", "Hwp 2024", "2024"},
    {"ProgramFiles(x86)", "HNC", "Hwp 2022", "2022"}, {"ProgramFiles(x86)", "HNC", "Hwp 2020", "2020"},
};

// The whole output in the conversion's own folder (no link is followed there), or the reason it
// cannot be read in the form the messages show it.
bool readWhole(const fs::path& path, std::string& bytes, std::string& why) {
  base::WholeFileRead read = base::readRegularFile(path, kMaxConvertedFileBytes, base::Links::kRefuse);
  if (!read.bytes) {
    why = read.error;
    return false;
  }
  bytes = std::move(*read.bytes);
  return true;
}

// The document's copy, or the result's error when there is none.
ConversionInput prepare(const fs::path& temp_dir, const std::string& prefix, const std::string& name,
                        const std::string& base64) {
  ConversionInput p = prepareConversionInput(temp_dir, prefix, name, base64);
  // An earlier error, such as a failed decoding, keeps its own message. Stopping on a short copy
  // here keeps the worker from opening a truncated document.
  if (p.error.empty() && !p.write_failure.empty()) p.error = "원본 파일 읽기 실패 (" + p.write_failure + ")";
  return p;
}

// Hands the job to the worker and waits for its reply; the error text, empty on success.
std::string convertOnWorker(HwpTaskSender& sender, const fs::path& input, const fs::path& output, const std::string& type,
                            const char* timed_out) {
  HwpTask task;
  task.input_path = input.string();
  task.output_path = output.string();
  task.output_type = type;
  HwpSendResult sent = sender.send(std::move(task), kHwpConvertDeadline);
  // A time-out is worded by the caller, because the two conversions show different texts for it;
  // any other failure passes through as the sender gave it.
  return sent.timed_out ? timed_out : sent.error;
}

}  // namespace

std::string processEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // getenv gives null for an unset name, which a std::string cannot be built from. Unset and empty
  // therefore look the same to the caller.
  return value ? value : "";
}

HwpConvertResult HwpConvert::ConvertHwp(const std::string& inputName, const std::string& inputBase64,
                                        const std::string& outputType) {
  HwpConvertResult result;
  ConversionInput p = prepare(temp_dir_, "hwp_", inputName, inputBase64);
  if (!p.error.empty()) {
    result.error = p.error;
    return result;
  }
  // Only "image" changes the extension. Any other type, "txt" included, is read back from out.pdf,
  // though the task still carries the type as given.
  const std::string ext = outputType == "image" ? ".png" : ".pdf";
  const fs::path output = p.folder->path() / ("out" + ext);
  result.error = convertOnWorker(sender_, p.input, output, outputType, kHwpConvertTimedOut);
  if (!result.error.empty()) return result;
  std::string bytes, why;
  if (!readWhole(output, bytes, why)) {
    base::logf("[HWP-Worker] Failed to read output file {}: {}", output.string(), why);
    result.error = kHwpOutputUnreadable + why;
    return result;
  }
  base::logf("[HWP-Worker] Output file size: {} bytes", bytes.size());
  // The extension is added to the name as given, not swapped for the old one: "plan.hwp" becomes
  // "plan.hwp.pdf".
  setConvertedFile(result, inputName + ext, bytes);
  return result;
}

HwpTextResult HwpConvert::ConvertHwpToText(const std::string& inputName, const std::string& inputBase64) {
  HwpTextResult result;
  ConversionInput p = prepare(temp_dir_, "hwptext_", inputName, inputBase64);
  if (!p.error.empty()) {
    result.error = p.error;
    return result;
  }
  const fs::path output = p.folder->path() / "out.txt";
  result.error = convertOnWorker(sender_, p.input, output, "txt", kHwpTextTimedOut);
  if (!result.error.empty()) return result;
  std::string bytes, why;
  if (!readWhole(output, bytes, why)) {
    // The reason in `why` is dropped here, unlike in ConvertHwp, so this message is a fixed text.
    result.error = kHwpTextUnreadable;
    return result;
  }
  result.success = true;
  result.text = decodeHwpText(bytes);
  return result;
}

HancomAvailability HwpConvert::CheckHancom() {
  HancomAvailability a;
  for (const HancomFolder& f : kHancomFolders) {
    const std::string base = env_(f.base);
    // An unset base would probe folders under the working folder.
    if (base.empty()) continue;
    const fs::path folder = fs::path(base) / f.vendor / f.product;
    std::error_code ec;
    // The error_code form does not throw: a folder that cannot be examined counts as absent and
    // the search goes on.
    if (fs::is_directory(folder, ec)) {
      a.installed = true;
      a.version = f.version;
      a.path = folder.string();
      return a;
    }
  }
  // There is no apartment to enter here; the probe's object is released at once.
  for (const char* prog_id : kProbeProgIds) {
    // Reached only when no folder matched. Creating the object is itself the test, and the first
    // ProgID that works ends the loop.
    if (automation_.create(prog_id)) {
      a.installed = true;
      a.version = kComRegistered;
      a.path = kComPath;
      break;
    }
  }
  return a;
}

}  // namespace kestrowan::documents
