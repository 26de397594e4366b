#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/ui_task.h"

namespace pictavo {
namespace {

// Returns once the queue is empty, where GetMessageW would wait for another message.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class UiTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { InitUiTasks(); }
  // One test has already shut down by itself, so a second shutdown must be harmless.
  void TearDown() override { ShutdownUiTasks(); }
};

TEST_F(UiTaskTest, TasksFromAWorkerRunOnTheUiThreadInOrder) {
  const DWORD uiThread = GetCurrentThreadId();
  std::vector<int> order;
  std::atomic<bool> offThread{false};
  std::thread worker([&] {
    EXPECT_FALSE(OnUiThread());
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(PostUiTask([&, i] {
        if (GetCurrentThreadId() != uiThread) offThread = true;
        order.push_back(i);
      }));
    }
  });
  // Joining first means all 20 tasks are posted, and the worker is gone before the order is read.
  worker.join();
  EXPECT_TRUE(order.empty());  // nothing runs before the UI thread reads its messages
  PumpMessages();
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(offThread);
  EXPECT_TRUE(OnUiThread());
}

// Throws both a standard exception and a plain int, so catching std::exception alone would not
// pass.
TEST_F(UiTaskTest, ATaskThatThrowsDoesNotStopTheTasksAfterIt) {
  std::vector<int> ran;
  ASSERT_TRUE(PostUiTask([] { throw std::bad_alloc(); }));
  ASSERT_TRUE(PostUiTask([&] { ran.push_back(1); }));
  ASSERT_TRUE(PostUiTask([] { throw 42; }));
  ASSERT_TRUE(PostUiTask([&] { ran.push_back(2); }));
  PumpMessages();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(UiTaskTest, ATaskForAThreadWithoutAQueueIsRefusedAndFreed) {
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  std::thread other([&] { EXPECT_FALSE(PostUiTaskToThread(GetCurrentThreadId(), [owned = std::move(owned)] {})); });
  other.join();
  EXPECT_TRUE(watch.expired());
}

TEST_F(UiTaskTest, TasksStillQueuedAtShutdownAreFreedUnrun) {
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  bool ran = false;
  ASSERT_TRUE(PostUiTask([&ran, owned = std::move(owned)] { ran = true; }));
  ShutdownUiTasks();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(PostUiTask([&ran] { ran = true; }));
  PumpMessages();
  EXPECT_FALSE(ran);
}

TEST_F(UiTaskTest, EachThreadWithAQueueRunsItsOwnTasks) {
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> ready{false}, done{false};
  DWORD otherId = 0;
  std::thread other([&] {
    InitUiTasks();
    otherId = GetCurrentThreadId();
    // Set after otherId, so the waiting thread reads a finished id and posts only once the queue
    // exists.
    ready = true;
    while (!done) {
      PumpMessages();
      Sleep(1);
    }
    ShutdownUiTasks();
  });
  while (!ready) Sleep(1);
  ASSERT_TRUE(PostUiTaskToThread(otherId, [&] {
    ranOn = GetCurrentThreadId();
    // Ends the other thread's pump loop from inside the task; if the task never ran there, join
    // would not return.
    done = true;
  }));
  other.join();
  EXPECT_EQ(ranOn.load(), otherId);
  EXPECT_TRUE(OnUiThread());  // the first thread to set up stays the program's UI thread
}

}  // namespace
}  // namespace pictavo
