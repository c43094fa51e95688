#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (value.load() != want && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return value.load() == want;
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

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
