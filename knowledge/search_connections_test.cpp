#include "knowledge/search_connections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::knowledge {
namespace {

using namespace std::chrono_literals;

class SearchConnectionsTest : public ::testing::Test {
 protected:
  // Opens a connection to the test's file, or none once `refuse_after` have been opened.
  SearchConnections::Opener opener(std::optional<int> refuse_after = std::nullopt) {
    return [this, refuse_after]() -> std::unique_ptr<core::Store> {
      if (refuse_after && opened_ >= *refuse_after) return nullptr;
      ++opened_;
      return core::Store::open(file_);
    };
  }
  kestrowan::testing::ScratchDir dir_{"search_connections"};
  const std::filesystem::path file_ = dir_.path() / "rag.db";
  std::unique_ptr<core::Store> shared_ = core::Store::open(file_);
  std::atomic<int> opened_{0};
};

// Nothing is opened before the first search; searches at once open one each up to the count,
// and a further one waits for one to be given back, which it then takes.
TEST_F(SearchConnectionsTest, OpensAsSearchesFirstNeedThem) {
  SearchConnections pool(opener(), 2, *shared_);
  EXPECT_EQ(opened_, 0);
  std::optional<SearchConnections::Lease> first(pool.acquire());
  EXPECT_EQ(opened_, 1);
  core::Store* const first_store = &**first;
  first.reset();
  std::optional<SearchConnections::Lease> again(pool.acquire());  // the one given back, not a new one
  EXPECT_EQ(&**again, first_store);
  EXPECT_EQ(opened_, 1);
  std::optional<SearchConnections::Lease> second(pool.acquire());
  EXPECT_EQ(opened_, 2);
  EXPECT_NE(&**second, first_store);
  EXPECT_NE(&**second, shared_.get());

  auto third = std::async(std::launch::async, [&] { return &*pool.acquire(); });
  EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
  core::Store* const given_back = &**second;
  second.reset();
  EXPECT_EQ(third.get(), given_back);
  EXPECT_EQ(opened_, 2);
}

// A file that cannot be opened again leaves the searches the shared connection, whose own
// lock orders them; the connections already open stay in use.
TEST_F(SearchConnectionsTest, WhatCannotBeOpenedFallsBackToTheSharedConnection) {
  {
    SearchConnections none(opener(0), 4, *shared_);
    EXPECT_EQ(&*none.acquire(), shared_.get());
    EXPECT_EQ(&*none.acquire(), shared_.get());
  }
  SearchConnections one(opener(1), 4, *shared_);
  std::optional<SearchConnections::Lease> held(one.acquire());
  EXPECT_NE(&**held, shared_.get());
  // The second cannot be opened: it waits for the one there is, as with a pool of one.
  auto next = std::async(std::launch::async, [&] { return &*one.acquire(); });
  EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout);
  core::Store* const only = &**held;
  held.reset();
  EXPECT_EQ(next.get(), only);
}

// Taken without waiting, a connection comes only while the spare asked for stays to be had,
// counting those still to be opened.
TEST_F(SearchConnectionsTest, TakenWithoutWaitingOnlyWhileTheSpareStays) {
  SearchConnections pool(opener(), 4, *shared_);
  const auto held = pool.acquire();
  std::vector<SearchConnections::Lease> taken;
  while (auto lease = pool.tryAcquire(1)) taken.push_back(std::move(*lease));
  EXPECT_EQ(taken.size(), 2u);
  auto last = pool.tryAcquire();
  EXPECT_TRUE(last.has_value());
  EXPECT_FALSE(pool.tryAcquire().has_value());
  SearchConnections none(opener(0), 4, *shared_);
  EXPECT_FALSE(none.tryAcquire().has_value());  // never the shared one: it is nobody's alone
}

// A search whose own opening failed takes the connection given back meanwhile instead of
// sleeping beside it until yet another is given back.
TEST_F(SearchConnectionsTest, AFailedOpenTakesTheConnectionGivenBackMeanwhile) {
  std::promise<void> opening_promise, fail_promise;
  auto opening = opening_promise.get_future();
  auto fail = fail_promise.get_future();
  int calls = 0;
  SearchConnections pool(
      [&]() -> std::unique_ptr<core::Store> {
        if (++calls == 1) return core::Store::open(file_);
        opening_promise.set_value();
        fail.wait();
        return nullptr;
      },
      2, *shared_);
  std::optional<SearchConnections::Lease> first(pool.acquire());
  core::Store* const only = &**first;
  auto second = std::async(std::launch::async, [&] { return &*pool.acquire(); });
  opening.wait();
  first.reset();  // given back while the second search opens its own
  fail_promise.set_value();
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get(), only);
}

}  // namespace
}  // namespace kestrowan::knowledge
