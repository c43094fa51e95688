/*
 * Checks the conversion steps twice over: against a scripted fake word processor, and against the
 * HWPX engine with small archives built in memory. For the fake, a Behaviour says which calls
 * succeed and what they write, script wires that into the object tree the conversion walks, and
 * Seen records what was called and in which order. The fixture's run method joins these with a
 * sleeper that only records, so long waits are counted rather than endured. The engine tests
 * convert real archives, one of them through the queue and a worker thread, to cover abandoned
 * jobs and memory budgets.
 */
#include "documents/hwp_task_execution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "base/log.h"
#include "documents/hwp_sender.h"
#include "documents/hwp_test_rig.h"
#include "documents/linked_document_engine.h"
#include "hwp/hwp_fake_automation.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_test_archive.h"
#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/test_pdf.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using hwp::DispatchPtr;
using hwp::DispatchResult;
using hwp::FakeDispatch;
using hwp::Variant;

// A missing file reads as an empty string, so a comparison with expected content fails instead of
// throwing.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream is destroyed at the end of the statement, so the bytes are in the file
// before the caller goes on.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A parameter set or other object that remembers what was written to it.
class PropsDispatch : public FakeDispatch {
 public:
  // Keeps the value for the script to look up later and still passes the call on to the base fake.
  DispatchResult put(const std::string& property, const Variant& value) override {
    props[property] = value;
    return FakeDispatch::put(property, value);
  }
  // A property that was not set reads as "", so a missing Device or Format shows up as an empty
  // suffix in the recorded events.
  std::string text(const std::string& key) const {
    auto it = props.find(key);
    return it == props.end() ? "" : hwp::variantText(it->second);
  }
  std::map<std::string, Variant> props;
};

// Both helpers build a successful result: an empty error text marks the call as not failed.
DispatchResult object(const std::shared_ptr<FakeDispatch>& d) { return {DispatchPtr(d), ""}; }
DispatchResult value(Variant v) { return {std::move(v), ""}; }

// How the fake word processor behaves in one case.
struct Behaviour {
  bool open = true;         // the Open member
  bool action_open = false; // the FileOpen action
  // The move to the next section succeeds one time fewer than this number.
  int sections = 1;
  int print_bytes = -1;     // bytes the native PDF print writes; -1: it fails
  // The same rule for the second print attempt, the one with Device 0.
  int virtual_print_bytes = -1;
  std::string print_text = {};  // what the native print writes instead of filler
  // When false, SaveAs answers with an error, which sends a text job on to the format list.
  bool direct_txt = false;
  // Empty by default, so each FileSaveAs_S attempt returns false and the conversion runs through
  // its whole list.
  std::set<std::string> save_formats = {};  // formats FileSaveAs_S writes
  int page_files = 0;                  // PNG pages written beside the output; 0: the output itself
};

// What the fake saw.
struct Seen {
  // One entry for each recorded call in the order made, with the device or format after a colon,
  // such as "Print:3" or "Save:PNG".
  std::vector<std::string> events;
  std::string open_format, opened_copy;
  // The two are equal when each page setup was executed with a freshly written gutter of 0.
  int page_setups = 0, gutter_zeroes = 0;
  // Taken inside the Quit call, because afterwards the order of removal and quit could no longer
  // be told.
  bool folder_gone_at_quit = false;
  // Matches whole entries, so count("Print") does not find "Print:3".
  int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// Looks for the name prefix the conversion gives its folders, directly under the temporary folder.
bool noWorkFolder(const fs::path& temp) {
  for (const auto& e : fs::directory_iterator(temp))
    if (e.path().filename().string().rfind("hwpwork_", 0) == 0) return false;
  return true;
}

// Builds the tree of objects the conversion asks for and attaches the scripted answers. The
// handlers copy the behaviour and share ownership of the objects, so they stay valid after this
// returns. The record is held by reference and must outlive the fake.
void script(FakeDispatch& hwp, const Behaviour& b, Seen& seen, const fs::path& temp) {
  auto action = std::make_shared<PropsDispatch>();
  auto sets = std::make_shared<PropsDispatch>();
  auto print = std::make_shared<PropsDispatch>();
  auto open_save = std::make_shared<PropsDispatch>();
  auto sec_def = std::make_shared<PropsDispatch>();
  auto page_def = std::make_shared<PropsDispatch>();
  auto set = std::make_shared<PropsDispatch>();
  auto section = std::make_shared<int>(0);
  // All three parameter objects hand out the same HSet. That is enough here because the handlers
  // read the values put on the parent objects, not on the set.
  for (const auto& ps : {print, open_save, sec_def}) ps->gets["HSet"] = [set](auto&) { return object(set); };
  sec_def->gets["PageDef"] = [page_def](auto&) { return object(page_def); };
  page_def->gets["GutterType"] = [](auto&) { return value(int32_t{1}); };
  sets->gets["HPrint"] = [print](auto&) { return object(print); };
  sets->gets["HFileOpenSave"] = [open_save](auto&) { return object(open_save); };
  sets->gets["HSecDef"] = [sec_def](auto&) { return object(sec_def); };
  hwp.gets["HAction"] = [action](auto&) { return object(action); };
  hwp.gets["HParameterSet"] = [sets](auto&) { return object(sets); };
  // Recorded so that a test can tell whether the conversion asked for the count at all.
  hwp.gets["PageCount"] = [&seen](auto&) {
    seen.events.push_back("PageCount");
    return value(int32_t{3});
  };
  hwp.calls["Open"] = [&seen, b](const std::vector<Variant>& a) {
    seen.opened_copy = std::get<std::string>(a[0]);
    seen.open_format = std::get<std::string>(a[1]);
    return value(b.open);
  };
  // Code 2 goes back to the first section and 15 moves one on. With 1 section, 0 + 1 >= 1 refuses
  // the first move; with 60, the counter climbs to 59 before a refusal.
  hwp.calls["MovePos"] = [section, b](const std::vector<Variant>& a) {
    const int code = std::get<int32_t>(a[0]);
    if (code == 2) *section = 0;
    if (code != 15) return value(true);
    if (*section + 1 >= b.sections) return value(false);
    ++*section;
    return value(true);
  };
  // The attempt is recorded before the outcome is chosen, so failed tries count in the expected
  // order too.
  hwp.calls["SaveAs"] = [&seen, b](const std::vector<Variant>& a) {
    seen.events.push_back("SaveAs:" + std::get<std::string>(a[1]));
    if (!b.direct_txt) return DispatchResult{std::monostate{}, "Type mismatch."};
    writeFile(std::get<std::string>(a[0]), "본문");
    return value(true);
  };
  hwp.calls["Clear"] = [&seen](auto&) {
    seen.events.push_back("Clear");
    return value(true);
  };
  // The folder check has to happen here, while the quit is under way, to prove that the work
  // folder was removed first.
  hwp.calls["Quit"] = [&seen, temp](auto&) {
    seen.events.push_back("Quit");
    seen.folder_gone_at_quit = noWorkFolder(temp);
    return value(true);
  };
  // The objects this handler uses are captured by value and the action itself is not among them,
  // so the action does not end up owning itself.
  action->calls["Execute"] = [=, &seen](const std::vector<Variant>& a) {
    const std::string name = std::get<std::string>(a[0]);
    if (name == "FileOpen") {
      seen.events.push_back("FileOpen:" + open_save->text("format"));
      return value(b.action_open);
    }
    if (name == "PageSetup") {
      ++seen.page_setups;
      // The recorded properties are cleared after each setup, so a 0 written for one section
      // cannot be counted again for the next.
      if (page_def->text("GutterType") == "0") ++seen.gutter_zeroes;
      page_def->props.clear();
      return value(true);
    }
    if (name == "Print") {
      const std::string device = print->text("Device");
      seen.events.push_back("Print:" + device);
      // A negative size means the print fails. A case that sets print_text therefore also sets
      // print_bytes to 0, otherwise the text would not be reached.
      const int bytes = device == "3" ? b.print_bytes : b.virtual_print_bytes;
      if (bytes < 0) return DispatchResult{std::monostate{}, "Exception occurred."};
      writeFile(print->text("filename"), device == "3" && !b.print_text.empty() ? b.print_text
                                                                              : std::string(static_cast<size_t>(bytes), 'P'));
      return value(true);
    }
    if (name == "FileSaveAs_S") {
      const std::string format = open_save->text("Format");
      seen.events.push_back("Save:" + format);
      // A refused format writes nothing and returns false, which makes the conversion move to the
      // next one without waiting.
      if (!b.save_formats.count(format)) return value(false);
      const fs::path out = open_save->text("filename");
      // With no page files the output path itself gets the data; otherwise out.png yields
      // out1.png, out2.png and so on, and out.png is not written.
      if (b.page_files == 0) writeFile(out, format + " data");
      for (int i = 1; i <= b.page_files; ++i)
        writeFile(out.parent_path() / (out.stem().string() + std::to_string(i) + out.extension().string()), "page " + std::to_string(i));
      return value(true);
    }
    return value(false);
  };
}

// Each test gets a scratch folder with separate places for work folders and outputs, so leftovers
// in either can be checked on their own.
class HwpTaskExecutionTest : public ::testing::Test {
 public:
  void SetUp() override {
    base::initLogging();
    fs::create_directories(temp_);
    fs::create_directories(out_dir_);
  }

  struct Run {
    std::string error;
    Seen seen;
    std::vector<std::chrono::milliseconds> sleeps;
    // The gap tells the waits apart: 200 ms belongs to the print check and 100 ms to the save
    // check.
    int sleepsOf(int ms) const {
      return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(ms)));
    }
  };

  // Calls the conversion directly on the test's thread with a new fake and worker for each case.
  // Files in the output folder stay between calls, so a test that depends on page names has to
  // empty it.
  Run run(const Behaviour& b, const std::string& type, const std::string& output_name = "out.pdf",
          const std::string& input_name = "plan.hwpx", bool write_input = true) {
    Run r;
    hwp::FakeHwpAutomation automation;
    automation.on_create = [&](FakeDispatch& hwp) { script(hwp, b, r.seen, temp_); };
    testing::WorkerRig rig(automation);
    // Records the requested wait and returns at once, so 80 checks of 200 ms cost no real time.
    HwpTaskExecution exec(rig.worker, engine_source_, temp_, std::chrono::steady_clock::now,
                          [&](std::chrono::milliseconds d) { r.sleeps.push_back(d); });
    const fs::path input = root_ / input_name;
    // An earlier run may have left the input in place, so the case without one has to delete it.
    if (write_input) writeFile(input, "document bytes");
    else fs::remove(input);
    r.error = exec.executeHwpTask(input.string(), (out_dir_ / output_name).string(), type);
    // Holds for every case, failed ones included: the work folder must be gone by the time the
    // conversion returns.
    EXPECT_TRUE(noWorkFolder(temp_));
    return r;
  }

  LinkedEngineSource engine_source_;
  kestrowan::testing::ScratchDir scratch_{"hwp_task"};
  // Refers to the path inside scratch_, and the two folders below are built from it, so these
  // members must keep their order.
  const fs::path& root_ = scratch_.path();
  const fs::path temp_ = root_ / "tmp";
  const fs::path out_dir_ = root_ / "out";
};

// Searches all lines still in the log's ring, including those of earlier runs, so a hit shows that
// the line was logged but not by which case.
bool logged(const std::string& text) {
  for (const auto& line : base::logRingEntries())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Pins the order of the attempts and the size limits of the print check. Each case lists the exact
// sequence of prints and saves, so an extra or missing attempt fails as well.
TEST_F(HwpTaskExecutionTest, WaysAndFormatsInTheirOrder) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::string type;
    std::string error;
    std::vector<std::string> tried;  // prints and saves, in order
    int print_checks;                // sleeps between print checks
  };
  // The sizes sit on both sides of the limit: 1000 bytes is accepted after all 80 checks, 999 is
  // refused after them, and 5000 needs none. When both prints report failure there is no file to
  // wait for, hence 0 checks.
  const Case cases[] = {
      {"printed PDF of 1000 bytes passes after every check", {.print_bytes = 1000}, "pdf", "", {"Print:3"}, 80},
      {"printed PDF above 1000 bytes passes at once", {.print_bytes = 5000}, "pdf", "", {"Print:3"}, 0},
      {"printed PDF of 999 bytes falls to the PDF save", {.print_bytes = 999, .save_formats = {"PDF"}}, "pdf", "",
       {"Print:3", "Save:PDF"}, 80},
      {"a whole PDF of 857 bytes passes at once", {.print_bytes = 0, .print_text = kestrowan::testing::smallBlankPdf(857)}, "pdf", "",
       {"Print:3"}, 0},
      {"a small PDF cut before its trailer waits, then saves",
       {.print_bytes = 0, .print_text = kestrowan::testing::smallBlankPdf(857, false), .save_formats = {"PDF"}}, "pdf", "", {"Print:3", "Save:PDF"}, 80},
      {"the virtual printer after the native one", {.virtual_print_bytes = 4000}, "pdf", "", {"Print:3", "Print:0"}, 0},
      {"nothing prints or saves", {}, "pdf", "pdf 저장 실패", {"Print:3", "Print:0", "Save:PDF"}, 0},
      {"direct text save first", {.direct_txt = true, .save_formats = {"UTF8"}}, "txt", "", {"SaveAs:TXT"}, 0},
      {"text formats from UTF8 to TEXT", {.save_formats = {"TEXT"}}, "txt", "",
       {"SaveAs:TXT", "Save:UTF8", "Save:UNICODE", "Save:TXT", "Save:TEXT"}, 0},
      {"another type saves as PDF only", {}, "docx", "docx 저장 실패", {"Save:PDF"}, 0},
      {"image formats in order", {.save_formats = {"JPG"}}, "image", "", {"Save:PNG", "Save:BMP", "Save:JPG"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run r = run(c.behaviour, c.type, c.type == "image" ? "out.png" : "out.pdf");
    EXPECT_EQ(r.error, c.error);
    std::vector<std::string> tried;
    // The prefix "Save" takes in both "SaveAs:TXT" and the "Save:" entries of the format list.
    for (const auto& e : r.seen.events)
      if (e.rfind("Print:", 0) == 0 || e.rfind("Save", 0) == 0) tried.push_back(e);
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(r.sleepsOf(200), c.print_checks);
    // The page count is only logged: a text job does not ask for it (our engine would lay out).
    EXPECT_EQ(r.seen.count("PageCount"), c.type == "txt" ? 0 : 1);
    // Every way out: the document closed, the folder gone before the quit.
    EXPECT_EQ(r.seen.count("Clear"), 1);
    EXPECT_EQ(r.seen.count("Quit"), 1);
    EXPECT_TRUE(r.seen.folder_gone_at_quit);
  }
  // These lines come from the cases above: the first from an undersized or cut print, the second
  // from a text job whose direct save fails.
  EXPECT_TRUE(logged("[HWP-Worker] Virtual printer output missing or too small"));
  EXPECT_TRUE(logged("[HWP-Worker] Direct SaveAs(TXT) failed: Type mismatch."));
}

// Covers the exits before anything is saved. Clear is expected only where a document was opened,
// whereas the quit is due whenever the automation object was created.
TEST_F(HwpTaskExecutionTest, FailuresBeforeSavingStillCleanUp) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    bool write_input;
    std::string error;
    int clears;
  };
  const Case cases[] = {
      {"the action opens when Open does not", {.open = false, .action_open = true, .print_bytes = 2000}, true, "", 1},
      {"neither way opens", {.open = false}, true, "HWP 파일 열기 실패", 0},
      {"the input is gone", {}, false, "원본 파일 읽기 실패 (" + (root_ / "plan.hwpx").string() + ")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run r = run(c.behaviour, "pdf", "out.pdf", "plan.hwpx", c.write_input);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.seen.count("Clear"), c.clears);
    EXPECT_EQ(r.seen.count("Quit"), 1);
    EXPECT_TRUE(r.seen.folder_gone_at_quit);
  }
  // No automation object: nothing else happens.
  hwp::FakeHwpAutomation none;
  // With nothing registered the object cannot be created. The conversion then returns before it
  // makes a work folder, which the empty temporary folder confirms.
  none.registered.clear();
  testing::WorkerRig rig(none);
  HwpTaskExecution exec(rig.worker, engine_source_, temp_);
  EXPECT_EQ(exec.executeHwpTask((root_ / "plan.hwpx").string(), (out_dir_ / "out.pdf").string(), "pdf"),
            "한컴워드 COM 객체 생성 실패");
  EXPECT_TRUE(fs::is_empty(temp_));
}

// Covers an upper-case extension, none at all and the plain one; the format and the copy's name
// must agree in each case.
TEST_F(HwpTaskExecutionTest, OpenFormatFollowsTheExtension) {
  for (const auto& [input, format, copy] : {std::tuple{"Plan.HWPX", "HWPX", "work.hwpx"}, std::tuple{"Plan", "HWP", "work.hwp"},
                                            std::tuple{"plan.hwp", "HWP", "work.hwp"}}) {
    Run r = run({.print_bytes = 2000}, "pdf", "out.pdf", input);
    EXPECT_EQ(r.seen.open_format, format) << input;
    EXPECT_EQ(fs::path(r.seen.opened_copy).filename(), copy) << input;
    // The copy lies one level down, in the job's own folder, so two steps up lead to the temporary
    // folder.
    EXPECT_EQ(fs::path(r.seen.opened_copy).parent_path().parent_path(), temp_) << input;
  }
}

// With 60 sections the cap ends the walk, so the last index is 49. With one section the failed
// move ends it after index 0.
TEST_F(HwpTaskExecutionTest, SectionPassStopsAtFifty) {
  Run many = run({.sections = 60, .print_bytes = 2000}, "pdf");
  EXPECT_EQ(many.seen.page_setups, 50);
  EXPECT_EQ(many.seen.gutter_zeroes, 50);
  EXPECT_TRUE(logged("[HWP-Worker] Section 49 GutterType=1"));
  Run one = run({.sections = 1, .print_bytes = 2000}, "pdf");
  EXPECT_EQ(one.seen.page_setups, 1);
  EXPECT_TRUE(logged("[HWP-Worker] No more sections after 0"));
}

TEST_F(HwpTaskExecutionTest, ImagesAndPagesAroundTheOutputPath) {
  // One page file beside the output becomes the output.
  Run single = run({.save_formats = {"PNG"}, .page_files = 1}, "image", "out.png");
  EXPECT_EQ(single.error, "");
  EXPECT_EQ(readFile(out_dir_ / "out.png"), "page 1");
  EXPECT_FALSE(fs::exists(out_dir_ / "out1.png"));
  // Emptied between runs because old page files would match the pattern and be counted as pages of
  // the next run.
  fs::remove_all(out_dir_);
  fs::create_directories(out_dir_);

  // The only page is the output itself: it stays as it is.
  Run itself = run({.save_formats = {"PNG"}}, "image", "out.png");
  EXPECT_EQ(itself.error, "");
  EXPECT_EQ(readFile(out_dir_ / "out.png"), "PNG data");
  fs::remove_all(out_dir_);
  fs::create_directories(out_dir_);

  // Pages that cannot be stitched: the first one is used.
  Run unstitched = run({.save_formats = {"PNG"}, .page_files = 2}, "image", "out.png");
  // The two page files hold plain text, so the image writer cannot read them, and the job still
  // succeeds with the first page.
  EXPECT_EQ(unstitched.error, "");
  EXPECT_EQ(readFile(out_dir_ / "out.png"), "page 1");
  EXPECT_TRUE(logged("[HWP-Worker] Stitch error:"));
  fs::remove_all(out_dir_);
  fs::create_directories(out_dir_);

  // "pages": the marker, and the pages beside it.
  Run pages = run({.save_formats = {"PNG"}, .page_files = 2}, "pages", "out.png");
  EXPECT_EQ(pages.error, "");
  EXPECT_EQ(readFile(out_dir_ / "out.png"), "ok");
  EXPECT_EQ(readFile(out_dir_ / "out1.png"), "page 1");
  EXPECT_EQ(readFile(out_dir_ / "out2.png"), "page 2");
  // The marker is written by the conversion itself, which sets this mode explicitly rather than
  // leaving it to the process's umask.
  EXPECT_EQ(fs::status(out_dir_ / "out.png").permissions() & fs::perms::all, fs::perms(0644));
  fs::remove_all(out_dir_);
  fs::create_directories(out_dir_);

  // A single page written at the output path is kept under the pattern, not overwritten.
  Run kept = run({.save_formats = {"PNG"}}, "pages", "out.png");
  EXPECT_EQ(kept.error, "");
  EXPECT_EQ(readFile(out_dir_ / "out.png"), "ok");
  std::vector<fs::path> matches = pageImageMatches(out_dir_ / "out.png");
  // The marker at out.png matches its own pattern, and the moved page is the second match.
  ASSERT_EQ(matches.size(), 2u);
  // Picks whichever match is not the marker, so the check does not depend on the name chosen for
  // the moved page.
  EXPECT_EQ(readFile(matches[0] == out_dir_ / "out.png" ? matches[1] : matches[0]), "PNG data");
}

// "outpng" lacks the point of the extension, "out.pdf" has another one, and "xout1.png" only
// contains the stem. "out.png" sorts first because a point comes before the digits.
TEST(PageImagePattern, StemAndExtension) {
  kestrowan::testing::ScratchDir scratch("page_pattern");
  const fs::path& dir = scratch.path();
  for (const char* name : {"out.png", "out0002.png", "out0001.png", "out.pdf", "other.png", "outpng", "xout1.png"})
    writeFile(dir / name, "x");
  std::vector<std::string> names;
  for (const auto& p : pageImageMatches(dir / "out.png")) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"out.png", "out0001.png", "out0002.png"}));
}

}  // namespace
}  // namespace kestrowan::documents

namespace kestrowan::documents {
namespace {

// The HWPX engine behind the same steps: every output type from one small document.
TEST_F(HwpTaskExecutionTest, TheHwpxEngineWritesEveryOutputType) {
  // Two paragraphs, the second with a page break before it, give the two pages the image checks
  // rely on.
  const std::string section =
      R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)"
      R"(<hp:p><hp:run><hp:t>첫 쪽 문단</hp:t></hp:run></hp:p><hp:p pageBreak="1"><hp:run><hp:t>둘째 쪽</hp:t></hp:run></hp:p></hs:sec>)";
  const fs::path input = root_ / "doc.hwpx";
  writeFile(input, hwp::testing::makeArchive({{"mimetype", "application/hwp+zip"}, {"Contents/section0.xml", section}}));
  hwp::HwpxAutomation engine;
  testing::WorkerRig rig(engine);
  HwpTaskExecution exec(rig.worker, engine_source_, temp_);
  // One engine and one worker serve all the conversions, so each must leave them fit for the next
  // although it ends with a quit.
  auto convert = [&](const std::string& out, const std::string& type) {
    return exec.executeHwpTask(input.string(), (out_dir_ / out).string(), type);
  };
  EXPECT_EQ(convert("out.pdf", "pdf"), "");
  EXPECT_EQ(readFile(out_dir_ / "out.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_EQ(convert("out.txt", "txt"), "");
  // Each paragraph ends in a carriage return and line feed, and the page break leaves no trace in
  // the text.
  EXPECT_EQ(readFile(out_dir_ / "out.txt"), "첫 쪽 문단\r\n둘째 쪽\r\n");
  EXPECT_EQ(convert("out.png", "image"), "");
  // Two A4 pages at 150 dpi, stitched into one image.
  const std::string png = readFile(out_dir_ / "out.png");
  ASSERT_GT(png.size(), 24u);
  // A PNG stores its height big-endian in bytes 20 to 23, and the last two are enough here. A4 is
  // 297 mm high, which at 150 dpi is 1754 pixels, so two pages make 3508.
  EXPECT_EQ(static_cast<unsigned char>(png[22]) << 8 | static_cast<unsigned char>(png[23]), 2 * 1754);
  EXPECT_EQ(convert("pages.png", "pages"), "");
  EXPECT_EQ(readFile(out_dir_ / "pages.png"), "ok");
  EXPECT_TRUE(fs::exists(out_dir_ / "pages0001.png"));
  EXPECT_TRUE(fs::exists(out_dir_ / "pages0002.png"));
  // The type decides the format and the name does not: this saves as PDF under a .bmp name and
  // succeeds.
  EXPECT_EQ(convert("out.bmp", "docx"), "");
  // The name still ends in .hwpx but the content is no archive. The engine gives no reason for it,
  // so the error carries no text in brackets.
  writeFile(input, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
  EXPECT_EQ(convert("binary.pdf", "pdf"), "HWP 파일 열기 실패");
  EXPECT_TRUE(fs::is_empty(temp_));
}

// Our engine stops a job whose sender gave up at its next stage: the long job is held in its
// first stage until its sender has given up, and from then on takes no more stages than the next
// small document, which converts normally.
TEST_F(HwpTaskExecutionTest, AGivenUpJobFreesTheWorkerAtItsNextStage) {
  // Builds a document with the given number of short paragraphs, so that the long and the short
  // one differ only in length.
  auto hwpx = [](int paragraphs) {
    std::string body;
    for (int i = 0; i < paragraphs; ++i) body += "<hp:p><hp:run><hp:t>문단 " + std::to_string(i) + "</hp:t></hp:run></hp:p>";
    return hwp::testing::makeArchive(
        {{"mimetype", "application/hwp+zip"},
         {"Contents/section0.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" +
                                       body + "</hs:sec>"}});
  };
  writeFile(root_ / "long.hwpx", hwpx(400));
  writeFile(root_ / "short.hwpx", hwpx(1));
  // The phase tells the engine's callback what to do at a stage: count the stages of a short
  // document, hold the long one, or count what follows once its sender has given up.
  enum Phase { kMeasuring, kHolding, kGivenUp };
  // Atomic because the test's thread sets the phase while the worker's thread reads it and counts.
  std::atomic<int> phase{kMeasuring};
  std::atomic<int> short_stages{0}, stages_after{0};
  std::promise<void> give_up;
  const std::shared_future<void> given_up = give_up.get_future().share();
  hwp::HwpxAutomation engine(hwp::kDocumentBudgetBytes, [&] {
    switch (phase.load()) {
      case kMeasuring:
        ++short_stages;
        return;
      case kHolding:
        given_up.wait_for(std::chrono::seconds(60));  // a backstop only
        return;
      default:
        ++stages_after;
    }
  });
  testing::WorkerRig rig(engine);
  HwpTaskExecution exec(rig.worker, engine_source_, temp_);
  rig.worker.setConversion([&](HwpWorker&, const HwpTask& t) {
    return exec.executeHwpTask(t.input_path, t.output_path, t.output_type);
  });
  // The queue needs a running worker here: send blocks until the reply or the deadline, so the
  // conversion cannot share the test's thread.
  rig.thread = std::thread([&] { rig.worker.startHwpWorker(); });
  HwpTaskSender sender(rig.queue);
  auto task = [&](const std::string& in, const std::string& out) {
    HwpTask t;
    t.input_path = (root_ / in).string();
    t.output_path = (out_dir_ / out).string();
    t.output_type = "pdf";
    return t;
  };
  // A first run of the short document measures how many stages it takes, which is the yardstick
  // for the bound further down.
  ASSERT_EQ(sender.send(task("short.hwpx", "first.pdf"), std::chrono::seconds(60)).error, "");
  ASSERT_GT(short_stages.load(), 0);
  // Set before the long job is queued, so its very first stage is already held.
  phase = kHolding;
  // The 300 ms pass while the job is held, so the time-out does not depend on how fast the machine
  // converts.
  EXPECT_TRUE(sender.send(task("long.hwpx", "long.pdf"), std::chrono::milliseconds(300)).timed_out);
  // The phase changes before the promise is fulfilled. The other way round, the worker could wake,
  // reach its next stage still in the holding phase and go uncounted.
  phase = kGivenUp;
  give_up.set_value();
  // Queued behind the given-up job, so its reply also proves that the worker is done with the long
  // document.
  const HwpSendResult next = sender.send(task("short.hwpx", "short.pdf"), std::chrono::seconds(60));
  // The long document's 400 paragraphs would take hundreds of stages more.
  EXPECT_LE(stages_after.load(), short_stages.load() + 1);
  EXPECT_FALSE(next.timed_out);
  EXPECT_EQ(next.error, "");
  EXPECT_EQ(readFile(out_dir_ / "short.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_FALSE(fs::exists(out_dir_ / "long.pdf"));
}

// A document past the engine's budget fails to open with the reason, so the teacher knows not to
// try again; the word processor's plain failure stays as it was.
TEST_F(HwpTaskExecutionTest, ADocumentPastTheBudgetSaysWhyItDidNotOpen) {
  // 20000 empty elements of 7 characters make about 140000 bytes of XML, set against a budget of
  // 256 KiB, or 262144 bytes.
  std::string empty;
  for (int i = 0; i < 20000; ++i) empty += "<hp:e/>";
  writeFile(root_ / "big.hwpx",
            hwp::testing::makeArchive(
                {{"mimetype", "application/hwp+zip"},
                 {"Contents/section0.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)"
                                           "<hp:p><hp:run><hp:t>x</hp:t></hp:run></hp:p>" + empty + "</hs:sec>"}}));
  hwp::HwpxAutomation engine(256u << 10);
  testing::WorkerRig rig(engine);
  HwpTaskExecution exec(rig.worker, engine_source_, temp_);
  EXPECT_EQ(exec.executeHwpTask((root_ / "big.hwpx").string(), (out_dir_ / "big.pdf").string(), "pdf"),
            "HWP 파일 열기 실패 (문서가 너무 커서 열 수 없습니다)");
  // The fake names no reason, so the same failure comes back without the text in brackets.
  EXPECT_EQ(run({.open = false}, "pdf").error, "HWP 파일 열기 실패");
}

// A document that opens within its budget but whose layout spends it is refused as at its open,
// for every output that lays it out, rather than reported as a failed save.
TEST_F(HwpTaskExecutionTest, ALayoutPastTheBudgetIsRefusedAsAtItsOpen) {
  // 2000 paragraphs of 100 characters are 200000 characters of text, set against a budget of 2
  // MiB. The document has to fit when opened and exceed the budget only once it is laid out.
  std::string body;
  for (int i = 0; i < 2000; ++i) body += "<hp:p><hp:run><hp:t>" + std::string(100, 'x') + "</hp:t></hp:run></hp:p>";
  writeFile(root_ / "long.hwpx",
            hwp::testing::makeArchive(
                {{"mimetype", "application/hwp+zip"},
                 {"Contents/section0.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" +
                                               body + "</hs:sec>"}}));
  hwp::HwpxAutomation engine(2u << 20);
  testing::WorkerRig rig(engine);
  HwpTaskExecution exec(rig.worker, engine_source_, temp_);
  // The same engine is used for all three types and again for the text job, so a refusal must not
  // carry over into the next conversion.
  for (const char* type : {"pdf", "image", "pages"}) {
    EXPECT_EQ(exec.executeHwpTask((root_ / "long.hwpx").string(), (out_dir_ / "long.out").string(), type),
              "HWP 파일 열기 실패 (문서가 너무 커서 열 수 없습니다)")
        << type;
  }
  // Its text needs no layout and is written.
  EXPECT_EQ(exec.executeHwpTask((root_ / "long.hwpx").string(), (out_dir_ / "long.txt").string(), "txt"), "");
}

}  // namespace
}  // namespace kestrowan::documents
