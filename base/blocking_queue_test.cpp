/*
 * Runs the queue from one thread and from several, checking order, capacity, closing, timed waits
 * and a transfer between many threads. Where a test needs another thread to be blocked first, it
 * polls waiters() through eventually() and only then makes the move that should wake it, so the
 * outcome does not hang on a guessed sleep. Results written by another thread are atomics, or are
 * read after join().
 */
#include "base/blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/fakes/eventually.h"

namespace kestrowan::base {
namespace {

using namespace std::chrono_literals;

TEST(BlockingQueueTest, FirstInFirstOutAndMoveOnlyValues) {
  BlockingQueue<std::unique_ptr<int>> q;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.push(std::make_unique<int>(i)));
  EXPECT_EQ(q.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    auto v = q.pop();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(**v, i);
  }
  EXPECT_FALSE(q.tryPop().has_value());
}

TEST(BlockingQueueTest, CapacityBoundsPushes) {
  BlockingQueue<int> q(2);
  EXPECT_EQ(q.capacity(), 2u);
  EXPECT_TRUE(q.tryPush(1));
  EXPECT_TRUE(q.tryPush(2));
  EXPECT_FALSE(q.tryPush(3));

  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    q.push(3);
    pushed = true;
  });
  // Also ends once the push has gone through, so a queue that ignores its capacity fails on the
  // next check rather than after the whole wait.
  EXPECT_TRUE(kestrowan::testing::eventually([&] { return q.waiters() == 1 || pushed; }));
  EXPECT_FALSE(pushed.load()) << "push went past a full queue";
  EXPECT_EQ(q.pop(), 1);
  producer.join();
  EXPECT_TRUE(pushed.load());
  EXPECT_EQ(q.pop(), 2);
  EXPECT_EQ(q.pop(), 3);

  BlockingQueue<int> unbounded;
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(unbounded.tryPush(i));
  EXPECT_EQ(unbounded.size(), 10000u);
}

TEST(BlockingQueueTest, CloseDrainsThenEndsAndWakesWaiters) {
  BlockingQueue<int> q(1);
  q.push(7);
  // -1 stands until push() returns; then 1 or 0 tells whether the value was queued.
  std::atomic<int> blocked_push_result{-1};
  std::thread producer([&] { blocked_push_result = q.push(8) ? 1 : 0; });

  BlockingQueue<int> empty;
  // Starts at 99 so the nullopt checked later can only have come from pop().
  std::optional<int> blocked_pop = 99;
  std::thread consumer([&] { blocked_pop = empty.pop(); });

  // Both wait before the close that must wake them.
  EXPECT_TRUE(kestrowan::testing::eventually([&] { return q.waiters() == 1 && empty.waiters() == 1; }));
  q.close();
  empty.close();
  producer.join();
  consumer.join();
  EXPECT_EQ(blocked_push_result.load(), 0);
  EXPECT_EQ(blocked_pop, std::nullopt);

  EXPECT_FALSE(q.push(9));
  EXPECT_FALSE(q.tryPush(9));
  EXPECT_EQ(q.pop(), 7) << "what was queued before close is still delivered";
  EXPECT_EQ(q.pop(), std::nullopt);
  // Returns at once: a closed queue already meets the wait's condition, so the second is not
  // spent.
  EXPECT_EQ(q.popFor(1s), std::nullopt);
}

TEST(BlockingQueueTest, PopForWaitsForAValueOrGivesUp) {
  BlockingQueue<std::string> q;
  EXPECT_EQ(q.popFor(20ms), std::nullopt);
  // Pushed while the pop waits.
  std::thread producer([&] {
    if (kestrowan::testing::eventually([&] { return q.waiters() == 1; })) q.push("late");
  });
  EXPECT_EQ(q.popFor(60s), "late");
  producer.join();
}

TEST(BlockingQueueTest, PushForKeepsTheValueWhenItGivesUp) {
  BlockingQueue<std::unique_ptr<int>> q(1);
  ASSERT_TRUE(q.tryPush(std::make_unique<int>(1)));
  auto value = std::make_unique<int>(2);
  EXPECT_FALSE(q.pushFor(value, 0ms));
  ASSERT_TRUE(value) << "a value that was not queued stays with the caller";
  std::thread consumer([&] { q.pop(); });
  // Works in either order: the consumer may take the 1 before this call or while it waits, and
  // both leave room for the 2.
  EXPECT_TRUE(q.pushFor(value, 5s));
  consumer.join();
  EXPECT_FALSE(value);
  EXPECT_EQ(**q.tryPop(), 2);
  q.close();
  auto after = std::make_unique<int>(3);
  EXPECT_FALSE(q.pushFor(after, 1s));
  EXPECT_TRUE(after);
}

TEST(BlockingQueueTest, ManyProducersAndConsumersLoseNothing) {
  BlockingQueue<int> q(8);
  constexpr int kPerProducer = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      // Producer p sends p * 2000 to p * 2000 + 1999, so the four together send 0 to 7999 once
      // each.
      for (int i = 0; i < kPerProducer; ++i) q.push(p * kPerProducer + i);
    });
  }
  std::atomic<long long> sum{0};
  std::atomic<int> count{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&] {
      while (auto v = q.pop()) {
        sum += *v;
        ++count;
      }
    });
  }
  for (auto& t : producers) t.join();
  // Closed only after the producers are done, since a push after close() fails. Without the close
  // the consumers would wait in pop() forever.
  q.close();
  for (auto& t : consumers) t.join();
  const long long n = 4LL * kPerProducer;
  EXPECT_EQ(count.load(), n);
  // 8000 * 7999 / 2 = 31,996,000; a lost or doubled value would shift the count or this sum.
  EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}

}  // namespace
}  // namespace kestrowan::base
