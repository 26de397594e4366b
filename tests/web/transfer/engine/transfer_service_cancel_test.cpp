// Cancelling a task, and a service destroyed while a task runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(TransferServiceTest, DestroyingTheServiceStopsTheTaskAndLeavesNoFile) {
  server_.Route("/endless.jpg", Reply::File(RandomBytes(400 * 1024, 6)).Throttle(40 * 1024));
  {
    TransferService service(ShortWaits());
    ASSERT_TRUE(service.AddTask(Task("/endless.jpg", dir_ / "a.jpg")));
    // Wait until bytes are on disk.
    for (int i = 0; i < 500 && Log().Count(16) < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(Log().Count(16), 3);
  }
  EXPECT_EQ(Log().Count(4), 0);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

// A port where nothing listens: connections are refused at once.
int ClosedPort() {
  LoopbackHttpServer gone;
  return gone.Port();
}

// Cancelling ends a task that waits or hears nothing at once; a task that is receiving
// goes on until it has been quiet for the given time.
TEST_F(TransferServiceTest, CancelEndsAWaitingOrSilentTaskWithoutAFile) {
  const std::string picture = RandomBytes(30000, 13);
  server_.Route("/silent.jpg", Reply::Stall());
  server_.Route("/stops.jpg", Reply::File(picture).HoldAfter(1000));
  // Without a cancel none of these would end within the test's patience.
  TransferServiceOptions options;
  options.retryWaitMs = 600000;
  const struct Case {
    const char* name;
    std::string url;
    int cancelWhen;  // the event after which the task is cancelled
    int quietMs;
  } cases[] = {
      {"waiting to retry", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a.jpg", kEventRetrying, 600000},
      {"waiting for a head", server_.Url("/silent.jpg"), kEventConnectionStarted, 600000},
      {"body stopped", server_.Url("/stops.jpg"), kEventBytesWritten, 100},
  };
  TransferService service(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    std::mutex seenMutex;
    std::condition_variable seenChanged;
    bool seen = false;
    Log().hook = [&](const Event& e) {
      if (e.code == c.cancelWhen) {
        std::lock_guard lock(seenMutex);
        seen = true;
        seenChanged.notify_all();
      }
      return 0;
    };
    DownloadTask task = Task("/", dir_ / "a.jpg");
    task.url = c.url;
    task.receiveTimeout = 600000;
    intptr_t key = 0;
    ASSERT_TRUE(service.AddTask(task, &key));
    {
      std::unique_lock lock(seenMutex);
      ASSERT_TRUE(seenChanged.wait_for(lock, std::chrono::seconds(30), [&] { return seen; }));
    }
    if (c.cancelWhen == kEventConnectionStarted) {
      // The request has reached the server: the connection waits for the head.
      for (int i = 0; i < 1000 && server_.RequestsFor("/silent.jpg").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    EXPECT_FALSE(service.Cancel(key + 1, 0));
    EXPECT_TRUE(service.Cancel(key, c.quietMs));
    ASSERT_TRUE(Log().WaitForEnds(1));
    const std::vector<Event> events = Log().Snapshot();
    EXPECT_EQ(events.back().code, 4);
    EXPECT_EQ(events.back().value2, 0);
    for (const Event& e : events) EXPECT_EQ(e.task, key) << "event " << e.code;
    EXPECT_GE(Log().Count(9), 1);
    EXPECT_FALSE(service.Busy());
    EXPECT_FALSE(service.Cancel(key, 0));  // ended: nothing to cancel any more
    EXPECT_TRUE(FilesIn(dir_).empty());
  }
}

// Cancelled while its bytes arrive, or once the last one is in while its connection
// ends, a picture is saved whole; unless no answer told its size, so that only the close
// said it ended.
TEST_F(TransferServiceTest, ACancelledPictureThatKeepsArrivingIsSaved) {
  const std::string picture = RandomBytes(30000, 14);
  server_.Route("/slow.jpg", Reply::File(picture).Throttle(30000));
  server_.Route("/fast.jpg", Reply::File(picture));
  server_.Route("/untold.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + picture));
  const struct {
    const char* path;
    int cancelAt;
    bool saved;
  } cases[] = {{"/slow.jpg", kEventBytesWritten, true},
               {"/fast.jpg", kEventConnectionEnded, true},
               {"/untold.jpg", kEventConnectionEnded, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Log().Reset();
    TransferService service(ShortWaits());
    std::atomic<bool> asked{false};
    intptr_t key = 0;
    Log().hook = [&](const Event& e) {
      // A quiet time the transfer never reaches; at the connection's end, the service's
      // checks of a cancel get time to run before the connection is counted out.
      if (e.code == c.cancelAt && !asked.exchange(true)) {
        EXPECT_TRUE(service.Cancel(e.task, 600000));
        if (c.cancelAt == kEventConnectionEnded) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      return 0;
    };
    const fs::path target = dir_ / (std::string(c.path + 1));
    ASSERT_TRUE(service.AddTask(Task(c.path, target), &key));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_TRUE(asked);
    EXPECT_EQ(Log().Snapshot().back().task, key);
    if (c.saved) {
      EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
      EXPECT_TRUE(SameBytes(ReadFile(target), picture));
    } else {
      EXPECT_EQ(Log().Snapshot().back().value2, 0);
      EXPECT_FALSE(fs::exists(target));
    }
  }
  EXPECT_EQ(FilesIn(dir_).size(), 2u);  // nor any part file
}

// A server that keeps a body trickling never lets it go quiet: a cancel must still end
// the task rather than wait for the last byte (here minutes away).
TEST_F(TransferServiceTest, ACancelledPictureThatOnlyTricklesStillEnds) {
  const std::string picture = RandomBytes(400000, 19);
  server_.Route("/trickle.jpg", Reply::File(picture).Throttle(2000));
  TransferServiceOptions options = ShortWaits();
  options.cancelGraceMs = 1000;
  TransferService service(options);
  std::atomic<bool> asked{false};
  Log().hook = [&](const Event& e) {
    if (e.code == kEventBytesWritten && !asked.exchange(true)) {
      EXPECT_TRUE(service.Cancel(e.task, 300));
    }
    return 0;
  };
  ASSERT_TRUE(service.AddTask(Task("/trickle.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1, std::chrono::seconds(20))) << "still receiving after the cancel";
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

}  // namespace
}  // namespace pictavo::testing
