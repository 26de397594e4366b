// The threads that a batch's tasks and connections run on are kept and used again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "web/transfer/streams/worker_threads.h"

namespace pictavo {
namespace {

using std::chrono::milliseconds;

TEST(WorkerThreadsTest, JobsOneAfterTheOtherRunOnTheThreadThatWaited) {
  WorkerThreads workers;
  std::mutex mutex;
  std::set<std::thread::id> ids;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(workers.Run([&] {
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
    }));
    // Once idle, the thread is back waiting for the next job.
    ASSERT_TRUE(workers.WaitIdle(10000));
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerThreadsTest, AJobHandedOverWhileAnotherRunsGetsAThreadOfItsOwn) {
  WorkerThreads workers;
  // The first job waits for the second: on one thread they would never end.
  std::promise<std::thread::id> second;
  std::future<std::thread::id> secondRan = second.get_future();
  std::promise<std::thread::id> first;
  std::future<std::thread::id> firstRan = first.get_future();
  ASSERT_TRUE(workers.Run([&] {
    // Handed over from inside a job, as a task starts its connection.
    const bool started = workers.Run([&] { second.set_value(std::this_thread::get_id()); });
    if (started && secondRan.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
      first.set_value(std::this_thread::get_id());
    } else {
      first.set_value(std::thread::id());
    }
  }));
  ASSERT_EQ(firstRan.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const std::thread::id firstId = firstRan.get();
  ASSERT_NE(firstId, std::thread::id());
  EXPECT_NE(firstId, secondRan.get());
  EXPECT_TRUE(workers.WaitIdle(10000));
}

TEST(WorkerThreadsTest, ShutdownRunsTheJobsHandedOverAndRefusesNewOnes) {
  std::atomic<int> ran{0};
  WorkerThreads workers;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(workers.Run([&] {
      std::this_thread::sleep_for(milliseconds(5));
      ++ran;
    }));
  }
  workers.Shutdown();
  EXPECT_EQ(ran.load(), 5);
  EXPECT_FALSE(workers.Run([&] { ++ran; }));
  EXPECT_EQ(ran.load(), 5);
}

}  // namespace
}  // namespace pictavo
