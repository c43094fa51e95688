#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "platform/private_dir.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::platform {
namespace {

constexpr char kId[] = "kestrowan-orvalen-unique-id";

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-si-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    dir_ = root_ / "run";
  }
  ~SingleInstanceTest() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  static bool waitFor(const std::atomic<int>& value, int want) {
    return kestrowan::testing::eventually([&] { return value.load() == want; });
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

// Launches that see different runtime folders (one started from cron or a bare terminal) still
// meet at the lock beside the store: never two instances on one store.
TEST_F(SingleInstanceTest, LaunchesWithDifferentRuntimeFoldersShareTheLockBesideTheStore) {
  const std::filesystem::path store = root_ / "config" / "Kestrowan";
  SingleInstance first(kId, root_ / "runtime-a", store);
  ASSERT_EQ(first.acquire([] {}), SingleInstance::Outcome::kAcquired) << first.error();
  EXPECT_EQ(first.lockPath(), store / (std::string(kId) + ".lock"));
  EXPECT_EQ(first.socketPath(), root_ / "runtime-a" / (std::string(kId) + ".sock"));
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  SingleInstance other(kId, root_ / "runtime-b", store);
  other.setPatience(std::chrono::milliseconds(300));
  EXPECT_NE(other.acquire([] { ADD_FAILURE() << "a second instance must not listen"; }),
            SingleInstance::Outcome::kAcquired);
  EXPECT_FALSE(std::filesystem::exists(root_ / "runtime-b" / (std::string(kId) + ".sock")));
  // With the same runtime folder the later launch still hands over through the socket.
  std::atomic<int> shows{0};
  SingleInstance holder(kId, root_ / "runtime-c", root_ / "store-c");
  ASSERT_EQ(holder.acquire([&] { ++shows; }), SingleInstance::Outcome::kAcquired) << holder.error();
  SingleInstance later(kId, root_ / "runtime-c", root_ / "store-c");
  EXPECT_EQ(later.acquire([] {}), SingleInstance::Outcome::kHandedOver) << later.error();
  EXPECT_TRUE(waitFor(shows, 1));
}

TEST_F(SingleInstanceTest, LaterLaunchesReachTheFirstAndEnd) {
  std::atomic<int> shows{0};
  SingleInstance first(kId, dir_);
  ASSERT_EQ(first.acquire([&] { ++shows; }), SingleInstance::Outcome::kAcquired) << first.error();

  for (int launch = 1; launch <= 2; ++launch) {
    SingleInstance later(kId, dir_);
    EXPECT_EQ(later.acquire([] { ADD_FAILURE() << "a later launch must not listen"; }),
              SingleInstance::Outcome::kHandedOver)
        << later.error();
    EXPECT_TRUE(waitFor(shows, launch));
  }

  // Only this user may reach the lock and the socket.
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(first.socketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SingleInstanceTest, WhatACrashedRunLeftDoesNotBlockTheNextStart) {
  // A crash leaves the lock file (unlocked, as the kernel drops the lock with the process) and a
  // socket file nobody listens on.
  std::filesystem::create_directories(dir_);
  ::chmod(dir_.c_str(), 0700);
  SingleInstance paths(kId, dir_);
  std::ofstream(paths.lockPath()).put('x');
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, paths.socketPath().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(paths.socketPath()));

  std::atomic<int> shows{0};
  SingleInstance next(kId, dir_);
  ASSERT_EQ(next.acquire([&] { ++shows; }), SingleInstance::Outcome::kAcquired) << next.error();
  SingleInstance later(kId, dir_);
  EXPECT_EQ(later.acquire({}), SingleInstance::Outcome::kHandedOver) << later.error();
  EXPECT_TRUE(waitFor(shows, 1));
}

TEST_F(SingleInstanceTest, TheLockPassesOnWhenTheRunningInstanceEnds) {
  {
    SingleInstance first(kId, dir_);
    ASSERT_EQ(first.acquire({}), SingleInstance::Outcome::kAcquired);
  }
  SingleInstance next(kId, dir_);
  EXPECT_EQ(next.acquire({}), SingleInstance::Outcome::kAcquired) << next.error();
}

TEST_F(SingleInstanceTest, ARunningInstanceThatDoesNotAnswerIsNeverJoinedByASecond) {
  std::filesystem::create_directories(dir_);
  ::chmod(dir_.c_str(), 0700);
  SingleInstance paths(kId, dir_);
  // The first holds the lock; its socket accepts but never answers (a hung window loop), or
  // there is no socket yet (still starting).
  const int lock = ::open(paths.lockPath().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  for (const bool listening : {false, true}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listening) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, paths.socketPath().c_str(), sizeof addr.sun_path - 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
      ASSERT_EQ(::listen(fd, 4), 0);
    }
    SingleInstance later(kId, dir_);
    later.setPatience(std::chrono::milliseconds(300));
    EXPECT_EQ(later.acquire({}), SingleInstance::Outcome::kBusy) << "listening " << listening;
    EXPECT_NE(later.error().find("another instance is running"), std::string::npos) << later.error();
    ::close(fd);
  }
  ::close(lock);
}

TEST_F(SingleInstanceTest, WithoutASocketTheLockStillKeepsASecondOut) {
  // A folder whose socket path does not fit a socket address.
  const std::filesystem::path deep = root_ / std::string(120, 'd');
  SingleInstance first(kId, deep);
  ASSERT_EQ(first.acquire({}), SingleInstance::Outcome::kAcquired) << first.error();
  SingleInstance later(kId, deep);
  later.setPatience(std::chrono::milliseconds(300));
  EXPECT_EQ(later.acquire({}), SingleInstance::Outcome::kBusy);
}

// A quitting instance answers no launch any more but holds the lock until its stores are
// closed; a launch meeting it neither hands over to it nor gives up, and starts once it has gone.
TEST_F(SingleInstanceTest, ALaunchMeetingAQuittingInstanceWaitsAndThenStarts) {
  auto quitting = std::make_unique<SingleInstance>(kId, dir_);
  std::atomic<int> shown{0};
  ASSERT_EQ(quitting->acquire([&] { ++shown; }), SingleInstance::Outcome::kAcquired);
  quitting->stopListening();
  EXPECT_FALSE(std::filesystem::exists(quitting->socketPath()));

  // A listener that takes one knock without answering shows the launch is trying meanwhile.
  const int knock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, quitting->socketPath().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(knock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(knock, 4), 0);

  SingleInstance next(kId, dir_);
  std::promise<SingleInstance::Outcome> outcome;
  std::thread launch([&] { outcome.set_value(next.acquire({})); });
  ::close(::accept(knock, nullptr, nullptr));  // the launch met the lock held and knocked
  quitting.reset();  // its stores are closed: the lock goes
  ::close(knock);
  launch.join();
  EXPECT_EQ(outcome.get_future().get(), SingleInstance::Outcome::kAcquired) << next.error();
  EXPECT_EQ(shown.load(), 0);

  // And it is the running instance now: a later launch hands over to it.
  SingleInstance later(kId, dir_);
  EXPECT_EQ(later.acquire({}), SingleInstance::Outcome::kHandedOver) << later.error();
}

TEST_F(SingleInstanceTest, TheLockFolderIsPrivateAndFallsBackToTheProfile) {
  const std::string saved_runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::filesystem::path home = root_ / "home";
  const std::filesystem::path open_runtime = root_ / "open";
  const std::filesystem::path private_runtime = root_ / "private";
  std::filesystem::create_directories(open_runtime);
  std::filesystem::create_directories(private_runtime);
  ::chmod(open_runtime.c_str(), 0755);
  ::chmod(private_runtime.c_str(), 0700);
  struct Case {
    const char* runtime;  // nullptr: unset
    std::filesystem::path want;
  } cases[] = {
      {nullptr, home / ".kestrowan" / "run"},
      {"", home / ".kestrowan" / "run"},
      {"relative/run", home / ".kestrowan" / "run"},
      {open_runtime.c_str(), home / ".kestrowan" / "run"},  // others may enter it
      {private_runtime.c_str(), private_runtime},
  };
  ::setenv("HOME", home.c_str(), 1);
  for (const auto& c : cases) {
    if (c.runtime) {
      ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(privateRuntimeDir(), c.want) << (c.runtime ? c.runtime : "(unset)");
  }
  ::setenv("HOME", saved_home.c_str(), 1);
  if (saved_runtime.empty()) {
    ::unsetenv("XDG_RUNTIME_DIR");
  } else {
    ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  }
}

TEST_F(SingleInstanceTest, AFolderOfAnotherKindIsRefused) {
  // A symbolic link in place of the folder could point anywhere.
  std::filesystem::create_directories(root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", dir_);
  SingleInstance instance(kId, dir_);
  EXPECT_EQ(instance.acquire({}), SingleInstance::Outcome::kFailed);
  EXPECT_NE(instance.error().find("not a folder"), std::string::npos) << instance.error();
}

}  // namespace
}  // namespace kestrowan::platform
