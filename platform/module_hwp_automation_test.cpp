#include "platform/module_hwp_automation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hwp/hwp_fake_automation.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;

// An engine that counts how often it is asked for, whose automation is a scriptable fake.
class CountingEngine : public DocumentEngineSource, public DocumentEngine {
 public:
  DocumentEngine* engine(std::string& error) override {
    ++asked;
    if (!loads) error = kDocumentEngineUnavailable;
    return loads ? this : nullptr;
  }
  std::unique_ptr<hwp::HwpAutomation> makeAutomation() override {
    class Forward : public hwp::HwpAutomation {
     public:
      explicit Forward(hwp::FakeHwpAutomation& fake) : fake_(fake) {}
      hwp::DispatchPtr create(const std::string& prog_id) override { return fake_.create(prog_id); }

     private:
      hwp::FakeHwpAutomation& fake_;
    };
    return std::make_unique<Forward>(automation);
  }
  int runCommand(const std::vector<std::string>&, std::ostream&, std::ostream&) override { return 0; }
  std::string stitchImages(const std::vector<std::string>&, const std::string&) override { return ""; }
  std::optional<std::string> odtText(const std::string&, std::string&) override { return std::nullopt; }
  std::optional<std::string> pdfText(const std::string&, std::string&) override { return std::nullopt; }

  bool loads = true;
  int asked = 0;
  hwp::FakeHwpAutomation automation;
};

class ModuleHwpAutomationTest : public ::testing::Test {
 protected:
  ModuleHwpAutomationTest() {
    std::ofstream(module_) << "module";
    fs::permissions(module_, fs::perms::owner_read | fs::perms::owner_write);
  }
  kestrowan::testing::ScratchDir dir_{"module_automation"};
  const fs::path module_ = dir_.path() / "engine.so";
  CountingEngine engine_;
};

// Creating and releasing the engine's object (the word-processor check at every start) loads
// nothing; the object's first use loads the engine once and goes to the object it makes there.
TEST_F(ModuleHwpAutomationTest, TheEnginesObjectIsMadeOnItsFirstUse) {
  ModuleHwpAutomation automation(engine_, module_);
  EXPECT_NE(automation.create("HWPFrame.HwpObject"), nullptr);
  EXPECT_EQ(engine_.asked, 0);

  const hwp::DispatchPtr object = automation.create("HWPFrame.HwpObject");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(engine_.asked, 0);
  const hwp::DispatchResult version = object->get("Version");
  EXPECT_FALSE(version.failed());
  EXPECT_EQ(std::get<std::string>(version.value), "fake 1.0");
  EXPECT_FALSE(object->put("Visible", false).failed());
  EXPECT_FALSE(object->call("SetMessageBoxMode", {int32_t{0}}).failed());
  EXPECT_EQ(engine_.asked, 1);
  ASSERT_EQ(engine_.automation.created.size(), 1u);
  EXPECT_EQ(engine_.automation.created[0]->log(),
            (std::vector<std::string>{"get:Version", "put:Visible=false", "call:SetMessageBoxMode"}));

  // Once loaded, the engine answers every ProgID itself, at once.
  EXPECT_EQ(automation.create("Hwp.HwpObject"), nullptr);
  EXPECT_NE(automation.create("HWPFrame.HwpObject"), nullptr);
  EXPECT_EQ(engine_.automation.attempts,
            (std::vector<std::string>{"HWPFrame.HwpObject", "Hwp.HwpObject", "HWPFrame.HwpObject"}));
}

// Without a module the loader would take, or for another ProgID, the engine is asked at once, as
// it always was: a missing engine still means no object.
TEST_F(ModuleHwpAutomationTest, WithoutTheModuleInPlaceTheEngineIsAskedAtOnce) {
  const fs::path shared = dir_.path() / "shared.so";
  std::ofstream(shared) << "module";
  fs::permissions(shared, fs::perms::owner_all | fs::perms::others_write);
  const fs::path linked = dir_.path() / "linked.so";
  fs::create_symlink(module_, linked);
  struct Case {
    const char* label;
    fs::path module;
    const char* prog_id;
  };
  for (const Case& c : {Case{"no file", dir_.path() / "none.so", "HWPFrame.HwpObject"},
                        Case{"writable by others", shared, "HWPFrame.HwpObject"},
                        Case{"a link", linked, "HWPFrame.HwpObject"},
                        Case{"another ProgID", module_, "Hwp.HwpObject"}}) {
    CountingEngine engine;
    engine.loads = false;
    ModuleHwpAutomation automation(engine, c.module);
    EXPECT_EQ(automation.create(c.prog_id), nullptr) << c.label;
    EXPECT_EQ(engine.asked, 1) << c.label;
  }
}

// A module in place that does not load: every member of the object fails with the teacher's
// reason, and a later use tries the engine again.
TEST_F(ModuleHwpAutomationTest, AnEngineThatDoesNotLoadFailsEveryMember) {
  engine_.loads = false;
  ModuleHwpAutomation automation(engine_, module_);
  const hwp::DispatchPtr object = automation.create("HWPFrame.HwpObject");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->get("Version").error, kDocumentEngineUnavailable);
  EXPECT_EQ(object->call("Open", {std::string("a.hwp")}).error, kDocumentEngineUnavailable);
  EXPECT_EQ(engine_.asked, 2);
  engine_.loads = true;
  EXPECT_FALSE(object->get("Version").failed());
  EXPECT_EQ(engine_.asked, 3);
}

}  // namespace
}  // namespace kestrowan::platform
