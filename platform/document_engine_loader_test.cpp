#include "platform/document_engine_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;

void copyModule(const fs::path& to, fs::perms perms) {
  fs::copy_file(KESTROWAN_DOCUMENT_ENGINE_MODULE, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, perms);
}

// A module file that another user could have put or changed is never loaded; neither is a file
// that is no module of ours. Each refusal gives the teacher the one Korean reason.
TEST(DocumentEngineLoader, LoadsOnlyTheProgramsOwnModule) {
  kestrowan::testing::ScratchDir dir("engine_loader");
  const fs::path missing = dir.path() / "none.so";
  const fs::path shared = dir.path() / "shared.so";
  copyModule(shared, fs::perms::owner_all | fs::perms::others_write | fs::perms::others_read);
  const fs::path linked = dir.path() / "link.so";
  copyModule(dir.path() / "real.so", fs::perms::owner_all);
  fs::create_symlink(dir.path() / "real.so", linked);
  const fs::path text = dir.path() / "text.so";
  std::ofstream(text) << "not a module";
  fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path other = dir.path() / "other.so";
  // A real shared object, but not the engine.
  fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", other);
  fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);

  for (const fs::path& path : {missing, shared, linked, text, other}) {
    DocumentEngineLoader loader(path);
    std::string error;
    EXPECT_EQ(loader.engine(error), nullptr) << path;
    EXPECT_EQ(error, kDocumentEngineUnavailable) << path;
  }
}

size_t openDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A pipe planted under the module's name is refused, not waited on for a writer; a module that
// loads but is not the engine is let go, so asking again does not keep one more file open each time.
TEST(DocumentEngineLoader, RefusalsHoldNothing) {
  kestrowan::testing::ScratchDir dir("engine_loader_refusals");
  const fs::path pipe = dir.path() / "pipe.so";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path other = dir.path() / "other.so";
  fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", other);
  fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);

  for (const fs::path& path : {pipe, other}) {
    DocumentEngineLoader loader(path);
    std::string error;
    ASSERT_EQ(loader.engine(error), nullptr) << path;
    const size_t before = openDescriptors();
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(loader.engine(error), nullptr) << path;
    EXPECT_EQ(openDescriptors(), before) << path;
    EXPECT_EQ(error, kDocumentEngineUnavailable) << path;
  }
}

TEST(DocumentEngineLoader, TheModuleAnswersAfterItsFirstLoad) {
  DocumentEngineLoader loader(KESTROWAN_DOCUMENT_ENGINE_MODULE);
  std::string error;
  DocumentEngine* engine = loader.engine(error);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(loader.engine(error), engine);
  std::ostringstream out, err;
  EXPECT_EQ(engine->runCommand({"markdown", KESTROWAN_REALDOCS "/hwpx-MultiColumn.hwpx"}, out, err), 0) << err.str();
  EXPECT_FALSE(out.str().empty());
}

}  // namespace
}  // namespace kestrowan::platform
