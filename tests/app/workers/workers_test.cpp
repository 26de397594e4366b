#include "app/workers/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pictavo {
namespace {

// Threads the test joins, so that every job has ended when it looks.
struct JoinedThreads {
  std::vector<std::thread> threads;
  ThreadStarter Starter() {
    return [this](std::function<void()> run) { threads.emplace_back(std::move(run)); };
  }
  void JoinAll() {
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
};

TEST(Workers, AJobThatThrowsEndsItselfOnlyAndIsReportedAsFailed) {
  JoinedThreads threads;
  Workers workers(threads.Starter());
  std::atomic<int> failures{0};
  const auto failed = [&] { ++failures; };
  ASSERT_TRUE(workers.Start([](auto) { throw std::bad_alloc(); }, failed));
  ASSERT_TRUE(workers.Start([](auto) { throw std::runtime_error("x"); }, failed));
  ASSERT_TRUE(workers.Start([](auto) { throw 42; }, failed));
  ASSERT_TRUE(workers.Start([](auto) { throw std::bad_alloc(); }));  // nobody to tell
  // A report that throws too is swallowed.
  ASSERT_TRUE(workers.Start([](auto) { throw 1; }, [] { throw std::bad_alloc(); }));
  bool ran = false;
  ASSERT_TRUE(workers.Start([&](auto) { ran = true; }, failed));
  threads.JoinAll();
  EXPECT_EQ(failures.load(), 3);
  EXPECT_TRUE(ran);
  EXPECT_EQ(workers.Running(), 0);
  EXPECT_TRUE(workers.Stop(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace pictavo
