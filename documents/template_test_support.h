#pragma once
// For tests: HWPX templates made on the spot, and our engine on a running worker with the
// conversions that the template operations queue themselves.
#include <string>
#include <thread>
#include <vector>

#include "documents/hwp_fill.h"
#include "documents/linked_document_engine.h"
#include "documents/hwp_task_execution.h"
#include "documents/hwp_test_rig.h"
#include "documents/office_test_fakes.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_document.h"
#include "hwp/hwpx_test_archive.h"
#include "platform/pdf_renderer.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents::testing {

// One paragraph per line; a line "@name" is an empty click-here field of that name.
inline std::string hwpxWith(const std::vector<std::string>& lines) {
  std::string body;
  int id = 1;
  for (const std::string& line : lines) {
    body += R"(<hp:p paraPrIDRef="1"><hp:run charPrIDRef="1">)";
    if (!line.empty() && line[0] == '@') {
      const std::string n = std::to_string(id++);
      body += R"(<hp:ctrl><hp:fieldBegin id=")" + n + R"(" type="CLICK_HERE" name=")" + line.substr(1) +
              R"("/></hp:ctrl><hp:t/><hp:ctrl><hp:fieldEnd beginIDRef=")" + n + R"("/></hp:ctrl>)";
    } else {
      body += "<hp:t>" + line + "</hp:t>";
    }
    body += "</hp:run></hp:p>";
  }
  return hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"},
       {"Contents/header.xml", R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"/>)"},
       {"Contents/section0.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p">)" + body + "</hs:sec>"}});
}

// The plain text of an HWPX file as our engine reads it.
inline std::string documentText(const std::filesystem::path& path) {
  auto doc = hwp::HwpxDocument::fromBytes(kestrowan::testing::readWholeFile(path));
  return doc ? doc->text() : "<unreadable>";
}

// The engine's worker running for the test's life; the work folders go into `dir`.
class EngineRig {
 public:
  explicit EngineRig(const std::filesystem::path& dir)
      : execution(rig.worker, engine_source, dir), convert(sender, automation, dir), office(office_converter, dir),
        pages(sender, renderer, office, dir) {
    loop_ = std::thread([this] { rig.worker.startHwpWorker(); });
  }
  ~EngineRig() {
    rig.queue.close();
    loop_.join();
  }

  hwp::HwpxAutomation automation;
  LinkedEngineSource engine_source;
  WorkerRig rig{automation};
  HwpTaskExecution execution;
  HwpTaskSender sender{rig.queue};
  HwpJobs jobs{rig.worker, sender};
  HwpConvert convert;
  FakeOfficeConverter office_converter;
  platform::PopplerPdfRenderer renderer;
  OfficeConvert office;
  PdfPages pages;
  std::vector<std::chrono::milliseconds> waits;
  HwpFill fill{jobs, convert, pages, [this](std::chrono::milliseconds d) { waits.push_back(d); }};

 private:
  std::thread loop_;
};

}  // namespace kestrowan::documents::testing
