/*
 * Runs one fill from end to end: a small template archive is built in a scratch folder, a worker
 * loop runs on its own thread, and a single job opens the template, fills it and saves under
 * another path. The test thread waits in jobs.fill while the step drives the automation object on
 * the worker's thread. Checks start only after the queue is closed and the loop joined, so no job
 * is running when the output is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "documents/hwp_test_rig.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_test_archive.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using hwp::DispatchPtr;
using hwp::comGetProp;
using hwp::isVariantTrue;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A filling job on the running worker with our engine: a field and a marker filled and saved,
// the template's other entries kept byte for byte.
TEST(HwpFillJob, FillsAFieldAndAMarkerAndKeepsTheTemplate) {
  // The process id keeps runs going on at once out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("hwp_fill_job_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><hh:head xmlns:hh="urn:h"/>)";
  // The marker {{학교}} is split over two runs with different character properties, so a search
  // within one run's text would miss it. The field 담임 starts with empty text between its begin and
  // end.
  const std::string section =
      R"(<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="urn:s" xmlns:hp="urn:p"><hp:p paraPrIDRef="1"><hp:run charPrIDRef="1">)"
      R"(<hp:t>담임: </hp:t><hp:ctrl><hp:fieldBegin id="1" type="CLICK_HERE" name="담임"/></hp:ctrl><hp:t/><hp:ctrl><hp:fieldEnd beginIDRef="1"/></hp:ctrl>)"
      R"(<hp:t> / {{학</hp:t></hp:run><hp:run charPrIDRef="2"><hp:t>교}}</hp:t></hp:run></hp:p></hs:sec>)";
  const std::string template_bytes = hwp::testing::makeArchive(
      {{"mimetype", "application/hwp+zip"}, {"Contents/header.xml", header}, {"Contents/section0.xml", section}});
  const fs::path template_path = dir / "서식.hwpx", output = dir / "결과.hwpx";
  std::ofstream(template_path, std::ios::binary) << template_bytes;

  hwp::HwpxAutomation automation;
  testing::WorkerRig rig(automation);
  HwpTaskQueue& queue = rig.queue;
  HwpWorker& worker = rig.worker;
  HwpTaskSender sender{queue};
  HwpJobs jobs{worker, sender};
  std::thread loop([&] { worker.startHwpWorker(); });

  // The step borrows the test's locals instead of owning them; they outlive it because the loop is
  // joined before they go.
  const std::string error = jobs.fill([&]() -> std::string {
    if (std::string e = worker.ensureHwpObject(); !e.empty()) return e;
    DispatchPtr hwp = worker.hwpObject();
    if (!isVariantTrue(hwp->call("Open", {template_path.string(), std::string("HWPX"), std::string("forceopen:true")})))
      return "서식 파일을 열 수 없습니다";
    hwp->call("PutFieldText", {std::string("담임"), std::string("박선생")});
    DispatchPtr action = comGetProp(*hwp, "HAction");
    DispatchPtr sets = comGetProp(*hwp, "HParameterSet");
    DispatchPtr find = comGetProp(*sets, "HFindReplace");
    DispatchPtr set = comGetProp(*find, "HSet");
    // GetDefault loads the action's defaults into the set, so the strings are put in after it and
    // before Execute.
    action->call("GetDefault", {std::string("AllReplace"), set});
    set->call("SetItem", {std::string("FindString"), std::string("{{학교}}")});
    set->call("SetItem", {std::string("ReplaceString"), std::string("한빛초")});
    action->call("Execute", {std::string("AllReplace"), set});
    DispatchPtr file = comGetProp(*sets, "HFileOpenSave");
    DispatchPtr file_set = comGetProp(*file, "HSet");
    action->call("GetDefault", {std::string("FileSaveAs_S"), file_set});
    file->put("filename", output.string());
    file->put("Format", std::string("HWPX"));
    const bool saved = isVariantTrue(action->call("Execute", {std::string("FileSaveAs_S"), file_set}));
    hwp->call("Clear", {int32_t{1}});
    return saved ? "" : "저장 실패";
  });
  queue.close();
  loop.join();

  EXPECT_EQ(error, "");
  EXPECT_EQ(readFile(template_path), template_bytes);
  // operator[] yields an empty string for a missing entry, so a lost header or section fails the
  // header comparison or the text searches below.
  std::map<std::string, std::string> entries;
  for (const auto& e : hwp::testing::readArchive(readFile(output))) entries[e.name] = e.data;
  EXPECT_EQ(entries["Contents/header.xml"], header);
  EXPECT_NE(entries["Contents/section0.xml"].find("박선생"), std::string::npos);
  EXPECT_NE(entries["Contents/section0.xml"].find("한빛초"), std::string::npos);
  EXPECT_EQ(entries["Contents/section0.xml"].find("{{"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrowan::documents
