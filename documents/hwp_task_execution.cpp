/*
 * Converts one document to PDF, text or page images by driving a word-processor automation object
 * through named properties and calls. executeHwpTask copies the input into a folder of its own,
 * opens the copy, resets the gutter setting section by section, then tries print, direct text save
 * and saveStep in that order until one succeeds. The constructor hands that method to the worker
 * as its conversion, and the text it returns is the job's reply. For print and saveStep a true
 * return from the call is not enough: the output must also be found on disk.
 */
#include "documents/hwp_task_execution.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/log.h"
#include "base/whole_file.h"
#include "core/store_failure.h"
#include "core/updater.h"
#include "documents/complete_pdf.h"
#include "documents/save_failure_reason.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_document.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using hwp::comGetProp;
using hwp::Dispatch;
using hwp::DispatchPtr;
using hwp::isVariantTrue;
using hwp::Variant;

// Bounds the section walk, which otherwise ends only when the move to the next section stops
// returning true.
constexpr int kMaxSections = 50;
// 80 checks 200 ms apart give a print up to 16 seconds to reach the disk.
constexpr int kPrintChecks = 80;
constexpr std::chrono::milliseconds kPrintCheckGap{200};
constexpr uintmax_t kMinPrintedBytes = 1000;
// 30 checks 100 ms apart: each save format that reports success gets up to 3 seconds, so several
// silent formats add up.
constexpr int kSaveChecks = 30;
constexpr std::chrono::milliseconds kSaveCheckGap{100};

// Replaces the first "%s" only, so a "%s" inside the value stays as it is. The format must contain
// one: otherwise find returns npos and replace throws.
std::string withText(const char* format, const std::string& value) {
  std::string out = format;
  out.replace(out.find("%s"), 2, value);
  return out;
}

// Go's duration text: "850µs", "12.5ms", "1.2s", "1m3s".
std::string durationText(std::chrono::nanoseconds d) {
  const long long ns = d.count();
  // Negative spans and those of a second or more go to the shared formatter; the rest is built
  // here.
  if (ns < 0 || ns >= 1'000'000'000) return core::formatDuration(d);
  if (ns < 1000) return std::to_string(ns) + "ns";
  const bool micro = ns < 1'000'000;
  // 12500000 ns becomes "12.500000" and then "12.5ms"; 850000 ns becomes "850.000000". Stripping
  // zeros stops at the point, so the 0 of 850 survives, and the bare point goes next.
  std::string s = fmt::format("{:.6f}", static_cast<double>(ns) / (micro ? 1e3 : 1e6));
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + (micro ? "µs" : "ms");
}

// A call can go through and still not return true; it then has no error text and is logged as
// "<nil>".
std::string errorText(const hwp::DispatchResult& r) { return r.failed() ? r.error : "<nil>"; }

// Gives 0 for a missing path, a folder or a failed query as well as for an empty file, so callers
// can treat them all as "nothing written yet".
uintmax_t sizeOf(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return 0;
  const uintmax_t size = fs::file_size(p, ec);
  return ec ? 0 : size;
}

bool writeBytes(const fs::path& p, const std::string& bytes) {
  {
    // The inner block closes the stream before the mode is set. The flush is part of the condition
    // because a full disk may show only when the buffered bytes are written out.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
  }
  ::chmod(p.c_str(), 0644);
  return true;
}

// The job's own folder; removed on every way out, before the word processor is quit.
class JobCleanup {
 public:
  JobCleanup(HwpWorker& worker, fs::path folder) : worker_(worker), folder_(std::move(folder)) {}
  ~JobCleanup() {
    std::error_code ec;
    // The folder is empty when it could not be created. The error-code overload keeps a failed
    // removal from throwing out of the destructor, so the quit below still runs.
    if (!folder_.empty()) fs::remove_all(folder_, ec);
    worker_.QuitHwp();
  }
  // A copy would remove the folder and quit the word processor a second time, possibly in the
  // middle of the job.
  JobCleanup(const JobCleanup&) = delete;
  JobCleanup& operator=(const JobCleanup&) = delete;

 private:
  HwpWorker& worker_;
  fs::path folder_;
};

// mkdtemp writes the chosen name over the X characters in place, which is why the pattern is a
// mutable string. An empty path means the folder could not be created.
fs::path makeWorkFolder(const fs::path& temp_dir) {
  std::string pattern = (temp_dir / "hwpwork_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// The second way to open, used when the plain Open call does not return true. GetDefault comes
// before the two puts so that the defaults it loads do not replace the name and format; Execute
// then receives the same set.
bool openThroughAction(Dispatch& hwp, const std::string& copy, const std::string& format) {
  DispatchPtr action = comGetProp(hwp, "HAction");
  DispatchPtr sets = comGetProp(hwp, "HParameterSet");
  if (!action || !sets) return false;
  DispatchPtr open_save = comGetProp(*sets, "HFileOpenSave");
  DispatchPtr set = open_save ? comGetProp(*open_save, "HSet") : nullptr;
  if (!open_save || !set) return false;
  action->call("GetDefault", {std::string("FileOpen"), set});
  open_save->put("filename", copy);
  open_save->put("format", format);
  return isVariantTrue(action->call("Execute", {std::string("FileOpen"), set}));
}

// Works section by section from the start of the document and returns nothing: a missing object
// ends the walk early, and the conversion goes on with whatever was changed so far.
void sectionPass(Dispatch& hwp) {
  hwp.call("MovePos", {int32_t{2}, int32_t{0}, int32_t{0}});
  for (int index = 0; index < kMaxSections; ++index) {
    DispatchPtr action = comGetProp(hwp, "HAction");
    DispatchPtr sets = comGetProp(hwp, "HParameterSet");
    if (!action || !sets) break;
    DispatchPtr sec_def = comGetProp(*sets, "HSecDef");
    if (!sec_def) break;
    DispatchPtr set = comGetProp(*sec_def, "HSet");
    action->call("GetDefault", {std::string("PageSetup"), set});
    if (DispatchPtr page_def = comGetProp(*sec_def, "PageDef")) {
      // The old value is read for the log alone; the put below happens even when this read fails.
      hwp::DispatchResult gutter = page_def->get("GutterType");
      if (!gutter.failed()) base::logf("[HWP-Worker] Section {} GutterType={}", index, hwp::variantText(gutter.value));
      page_def->put("GutterType", int32_t{0});
    }
    action->call("Execute", {std::string("PageSetup"), set});
    // Tried after the section has been handled, so a document with one section gets one page setup
    // and logs index 0.
    if (!isVariantTrue(hwp.call("MovePos", {int32_t{15}, int32_t{0}, int32_t{0}}))) {
      base::logf("[HWP-Worker] No more sections after {}", index);
      break;
    }
  }
  // Reached from every break as well, so the position is back at the start before anything is
  // printed or saved.
  hwp.call("MovePos", {int32_t{2}, int32_t{0}, int32_t{0}});
}

// The order is the order of attempts, and the first format that yields a file wins. An unlisted
// type such as "docx" is tried as PDF, while its failure text still names "docx".
std::vector<std::string> formatsFor(const std::string& type) {
  if (type == "image" || type == "pages") return {"PNG", "BMP", "JPG"};
  if (type == "txt") return {"UTF8", "UNICODE", "TXT", "TEXT"};
  return {"PDF"};
}

// Page images may take numbered names instead of the output's own. The last one by name is the one
// checked: with out0001.png and out0002.png, an empty out0002.png means the wait goes on.
bool outputAppeared(const fs::path& output) {
  if (sizeOf(output) > 0) return true;
  const std::vector<fs::path> matches = pageImageMatches(output);
  return !matches.empty() && sizeOf(matches.back()) > 0;
}

// A free name under the page-image pattern for a page that lies at the output path itself.
fs::path freePageName(const fs::path& output) {
  // For out.png this tries out0000.png, then out0000-1.png and so on. Both sort before
  // out0001.png, so the moved page stays ahead of pages numbered from 1.
  const fs::path dir = output.parent_path();
  const std::string stem = output.stem().string(), ext = output.extension().string();
  std::error_code ec;
  fs::path candidate = dir / (stem + "0000" + ext);
  for (int n = 1; fs::exists(candidate, ec); ++n) candidate = dir / (stem + "0000-" + std::to_string(n) + ext);
  return candidate;
}

// Our engine names a reason the teacher can act on (a document too large to open); the word
// processor names none.
std::string openFailureReason(Dispatch& hwp) {
  // Also asked after a failed print or save, since a document can be refused during layout. A
  // failed read or a value that is not text counts as no reason.
  const hwp::DispatchResult why = hwp.get(hwp::kOpenFailureProperty);
  const auto* reason = std::get_if<std::string>(&why.value);
  return why.failed() || !reason ? std::string() : *reason;
}

std::string openFailure(Dispatch& hwp) {
  const std::string reason = openFailureReason(hwp);
  return reason.empty() ? std::string(kHwpOpenFailed) : std::string(kHwpOpenFailed) + " (" + reason + ")";
}

}  // namespace

std::vector<fs::path> pageImageMatches(const fs::path& output) {
  const std::string stem = output.stem().string(), ext = output.extension().string();
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(output.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test comes first: it keeps a short name from making the position in the second
    // compare wrap around, and stops the stem and extension from sharing characters.
    if (name.size() >= stem.size() + ext.size() && name.compare(0, stem.size(), stem) == 0 &&
        name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      out.push_back(it->path());
  }
  // Sorting is by text, not by number: out10.png comes before out2.png, while zero-padded numbers
  // keep page order.
  std::sort(out.begin(), out.end());
  return out;
}

HwpTaskExecution::HwpTaskExecution(HwpWorker& worker, platform::DocumentEngineSource& engine, fs::path temp_dir,
                                   HwpClock now, HwpSleeper sleep)
    : worker_(worker), engine_(engine), temp_dir_(std::move(temp_dir)), now_(std::move(now)), sleep_(std::move(sleep)) {
  // The lambda holds this object's address, so the object must live as long as the worker can run
  // a conversion.
  worker_.setConversion([this](HwpWorker&, const HwpTask& task) {
    return executeHwpTask(task.input_path, task.output_path, task.output_type);
  });
}

void HwpTaskExecution::defaultSleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

std::string HwpTaskExecution::executeHwpTask(const std::string& input_path, const std::string& output_path,
                                             const std::string& output_type) {
  const auto started = now_();
  // Returns before the cleanup object exists, so a failed creation leaves no folder behind and
  // triggers no quit here.
  if (std::string error = worker_.ensureHwpObject(); !error.empty()) return error;

  // Without a folder of its own the job has nowhere to put its copy; the open then fails.
  const fs::path folder = makeWorkFolder(temp_dir_);
  // Declared before the automation references below. Locals are destroyed in reverse order, so
  // those references are released before the destructor quits the word processor.
  JobCleanup cleanup(worker_, folder);
  DispatchPtr hwp = worker_.hwpObject();

  std::string ext = fs::path(input_path).extension().string();
  // Lower-cased so that "Plan.HWPX" opens as HWPX; a name without an extension opens as HWP. The
  // unsigned char parameter keeps non-ASCII bytes from reaching tolower as negative numbers.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool hwpx = ext == ".hwpx";
  const std::string open_format = hwpx ? "HWPX" : "HWP";
  const std::string copy = folder.empty() ? std::string() : (folder / (hwpx ? "work.hwpx" : "work.hwp")).string();

  // The input may be the teacher's own file (a link is followed), but only a regular one.
  std::optional<std::string> read = base::readWholeFile(input_path, hwp::kHwpxMaxArchiveBytes);
  if (!read) return withText(kHwpSourceUnreadable, input_path);
  const std::string bytes = std::move(*read);
  if (!copy.empty() && !writeBytes(copy, bytes)) {
    // A stream may fail without setting errno; EIO then stands in so that the text still names a
    // failure.
    return withText(kHwpSourceUnreadable, core::fileWriteFailureText(errno ? errno : EIO));
  }
  std::error_code ec;
  // A bare file name has no parent folder, and pageImageMatches needs one to list.
  const fs::path output = fs::absolute(output_path, ec);

  base::logf("[HWP-Worker] Opening: {}", copy);
  bool opened = isVariantTrue(hwp->call("Open", {copy, open_format, std::string("forceopen:true")}));
  if (!opened) opened = openThroughAction(*hwp, copy, open_format);
  if (!opened) return openFailure(*hwp);
  base::logf("[HWP-Worker] Opened in {}", durationText(now_() - started));

  sectionPass(*hwp);

  // The count is only logged; a text job would pay a whole layout for it.
  if (output_type != "txt") {
    hwp::DispatchResult pages = hwp->get("PageCount");
    if (pages.failed()) base::logf("[HWP-Worker] PageCount property not available: {}", pages.error);
    else base::logf("[HWP-Worker] PageCount={}", hwp::variantText(pages.value));
  }

  // Set by the first way that works; each later step checks it, so an output already written is
  // not written again.
  bool saved = false;
  DispatchPtr action = comGetProp(*hwp, "HAction");
  DispatchPtr sets = comGetProp(*hwp, "HParameterSet");
  if (action && sets) {
    if (output_type == "pdf") saved = print(*action, *sets, output.string());
    if (!saved && output_type == "txt") {
      hwp::DispatchResult r = hwp->call("SaveAs", {output.string(), std::string("TXT"), std::string("")});
      if (isVariantTrue(r)) {
        saved = true;
        base::logf("[HWP-Worker] Direct SaveAs(TXT) succeeded");
      } else {
        base::logf("[HWP-Worker] Direct SaveAs(TXT) failed: {}", errorText(r));
      }
    }
    // A print refused for the document's size would be refused by every format alike.
    if (!saved && (output_type != "pdf" || openFailureReason(*hwp).empty()))
      saved = saveStep(*action, *sets, output.string(), output_type);
  }
  // Both references are dropped before the document is cleared.
  action.reset();
  sets.reset();

  // A document refused while laid out (past its budget, or its engine stopped at a limit) is
  // refused as at its open: no other way or format would get further.
  const std::string refused = saved ? std::string() : openFailureReason(*hwp);
  // The reason is asked for while the document is still open, so this has to stay ahead of Clear.
  const std::string failure =
      saved || !refused.empty() ? std::string() : withSaveFailureReason(*hwp, withText(kHwpSaveFailed, output_type));
  hwp->call("Clear", {int32_t{1}});
  base::logf("[HWP-Worker] Total convert time: {} (success={})", durationText(now_() - started), saved);
  if (!refused.empty()) return std::string(kHwpOpenFailed) + " (" + refused + ")";
  return failure;
}

// Tries the native device first and the named virtual printer second, then waits for the file.
// False sends the caller on to saveStep, unless the engine has named a reason for refusing the
// document.
bool HwpTaskExecution::print(Dispatch& action, Dispatch& sets, const std::string& output) {
  bool done = false;
  {
    DispatchPtr print = comGetProp(sets, "HPrint");
    if (!print) return false;
    DispatchPtr set = comGetProp(*print, "HSet");
    if (!set) return false;
    action.call("GetDefault", {std::string("Print"), set});
    print->put("PrintMethod", int32_t{0});
    print->put("PrintRange", int32_t{0});
    print->put("Collate", int32_t{1});
    print->put("NumCopy", int32_t{1});
    print->put("PrintToFile", int32_t{1});
    print->put("filename", output);
    print->put("UserOrder", int32_t{0});
    print->put("Device", int32_t{3});
    base::logf("[HWP-Worker] Trying Native PDF Print Device (Device=3)");
    hwp::DispatchResult r = action.call("Execute", {std::string("Print"), set});
    if (isVariantTrue(r)) {
      base::logf("[HWP-Worker] Native PDF Print succeeded");
      done = true;
    } else {
      base::logf("[HWP-Worker] Native PDF Print failed: err={}, res={}", errorText(r), hwp::variantText(r.value));
      // Only the device changes; the file name, range and copy count set above are used again for
      // the second attempt.
      print->put("Device", int32_t{0});
      print->put("PrintDevice", std::string("Microsoft Print to PDF"));
      base::logf("[HWP-Worker] Trying Microsoft Print to PDF (Device=0)");
      if (isVariantTrue(action.call("Execute", {std::string("Print"), set}))) {
        base::logf("[HWP-Worker] Virtual printer Microsoft Print to PDF succeeded");
        done = true;
      }
    }
  }
  if (!done) return false;
  // The size rule is for a printer still spooling; a whole PDF is done whatever its size.
  const auto printed = [&] { return isCompletePdfFile(output) || sizeOf(output) > kMinPrintedBytes; };
  // A file of 5000 bytes ends the loop without a sleep. One of exactly 1000 bytes that is no whole
  // PDF uses up all 80 checks and still passes the test below, whereas 999 bytes fails it.
  for (int check = 0; check < kPrintChecks; ++check) {
    if (printed()) break;
    sleep_(kPrintCheckGap);
  }
  if (!isCompletePdfFile(output) && sizeOf(output) < kMinPrintedBytes) {
    base::logf("[HWP-Worker] Virtual printer output missing or too small");
    return false;
  }
  return true;
}

// Goes through the formats until one both reports success and leaves a non-empty file, then shapes
// the result for the type. Pdf, txt and unlisted types need no shaping.
bool HwpTaskExecution::saveStep(Dispatch& action, Dispatch& sets, const std::string& output_text,
                                const std::string& type) {
  DispatchPtr open_save = comGetProp(sets, "HFileOpenSave");
  DispatchPtr set = open_save ? comGetProp(*open_save, "HSet") : nullptr;
  if (!open_save || !set) return false;
  const fs::path output = output_text;
  for (const std::string& format : formatsFor(type)) {
    action.call("GetDefault", {std::string("FileSaveAs_S"), set});
    open_save->put("filename", output_text);
    open_save->put("Format", format);
    if (!isVariantTrue(action.call("Execute", {std::string("FileSaveAs_S"), set}))) continue;
    bool appeared = false;
    for (int check = 0; check < kSaveChecks && !appeared; ++check) {
      appeared = outputAppeared(output);
      if (!appeared) sleep_(kSaveCheckGap);
    }
    if (!appeared) continue;

    std::vector<fs::path> pages = pageImageMatches(output);
    base::logf("[HWP-Worker] Found {} page image(s) (mode={})", pages.size(), type);
    std::error_code ec;
    if (type == "image") {
      // When the only match is the output itself there is nothing to move. A lone page under
      // another name is renamed to the path the caller asked for.
      if (pages.size() == 1 && pages.front() != output) {
        fs::rename(pages.front(), output, ec);
      } else if (pages.size() > 1) {
        std::vector<std::string> paths;
        for (const fs::path& p : pages) paths.push_back(p.string());
        // Written aside first: the output path may itself be one of the pages being read.
        const fs::path stitched = output_text + ".stitching";
        std::string error;
        platform::DocumentEngine* engine = engine_.engine(error);
        if (engine) error = engine->stitchImages(paths, stitched.string());
        if (!error.empty()) {
          // A partly written stitch is removed before the first page takes its place, so a
          // stitching error still ends in a usable image and counts as success.
          fs::remove(stitched, ec);
          base::logf("[HWP-Worker] Stitch error: {}, using first page", error);
          fs::rename(pages.front(), output, ec);
        } else {
          fs::rename(stitched, output, ec);
        }
      }
    } else if (type == "pages") {
      // A single page may lie at the output path itself; the marker would destroy it, so it
      // moves to a name the page images go by first.
      if (sizeOf(output) > 0) fs::rename(output, freePageName(output), ec);
      // The output path ends up holding just the text "ok"; the images are found through the
      // page-image pattern, which the marker's own name matches too.
      writeBytes(output, "ok");
    }
    return true;
  }
  return false;
}

}  // namespace kestrowan::documents
