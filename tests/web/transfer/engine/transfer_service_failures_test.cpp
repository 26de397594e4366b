// Failures and retries: error statuses, silent and trickling servers, a broken stream
// and an exception from the program's event routine.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(TransferServiceTest, ErrorStatusesEndTheConnectionWithoutRetry) {
  TransferService service(ShortWaits());
  int ends = 0;
  for (int status : {400, 403, 404, 500, 304}) {
    SCOPED_TRACE(status);
    Log().Reset();
    const std::string path = "/status" + std::to_string(status) + ".jpg";
    server_.Route(path, Reply::Status(status, "", "error page"));
    ASSERT_TRUE(service.AddTask(Task(path, dir_ / "a.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(1));
    ++ends;
    EXPECT_EQ(server_.RequestsFor(path).size(), 1u);
    const std::vector<int> codes = Log().Codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], 9);
    EXPECT_EQ(codes.back(), 4);
    EXPECT_EQ(Log().Snapshot().back().value1, 0);
    EXPECT_EQ(Log().Snapshot().back().value2, 0);
  }
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(TransferServiceTest, ASilentServerIsRetriedTheConfiguredNumberOfTimesAndEachWaitIsTold) {
  server_.Route("/silent.jpg", Reply::Stall());
  TransferService service(ShortWaits());  // two retries after the first try, 50 ms apart
  DownloadTask task = Task("/silent.jpg", dir_ / "a.jpg");
  task.receiveTimeout = 150;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(server_.RequestsFor("/silent.jpg").size(), 3u);
  const std::vector<Event> events = Log().Snapshot();
  EXPECT_EQ(Log().Codes(), (std::vector<int>{5, kEventRetrying, kEventRetrying, 9, 4}));
  ASSERT_EQ(events.size(), 5u);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(events[i].value1, i);
    EXPECT_EQ(events[i].value2, 50);
    EXPECT_EQ(events[i].subject, events[0].subject);  // told by the connection that waits
    EXPECT_EQ(events[i].thread, events[0].thread);
  }
  EXPECT_TRUE(FilesIn(dir_).empty());
}

// Bytes received on a try do not give the tries back: a server that sends a little and
// hangs up each time ends the task after the configured retries.
TEST_F(TransferServiceTest, TricklingServerUsesUpTheRetries) {
  const std::string picture = RandomBytes(3000, 10);
  std::atomic<int> calls{0};
  server_.SetFallback([&](const RecordedRequest& request) {
    const size_t from = static_cast<size_t>(request.rangeStart.value_or(0));
    ++calls;
    std::string head = from == 0 ? "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n"
                                 : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                                       "-2999/3000\r\nContent-Length: " + std::to_string(3000 - from) + "\r\n\r\n";
    return Reply::Raw(head + picture.substr(from, 10));  // ten bytes, then the connection closes
  });
  TransferService service(ShortWaits());  // two retries
  ASSERT_TRUE(service.AddTask(Task("/trickle.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(calls.load(), 3);
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

TEST_F(TransferServiceTest, ResumesAfterTheStreamBreaks) {
  const std::string picture = RandomBytes(3000, 5);
  std::atomic<int> calls{0};
  server_.SetFallback([&](const RecordedRequest& request) {
    if (request.target != "/broken.jpg") return Reply::Status(404);
    if (calls++ == 0) {
      return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + picture.substr(0, 1000));
    }
    return Reply::File(picture);
  });
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/broken.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "a.jpg"), picture));
  const std::vector<RecordedRequest> requests = server_.RequestsFor("/broken.jpg");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rangeStart.value_or(-1), 1000);
}

// What the program's event routine throws on a transfer thread fails that task; the
// program goes on and the service takes the next task.
TEST_F(TransferServiceTest, AnExceptionOnATransferThreadFailsTheTaskNotTheProgram) {
  const std::string picture = RandomBytes(3000, 17);
  server_.Route("/a.jpg", Reply::File(picture));
  const struct Case {
    int code;  // the event whose handler throws, once
    bool saved;
  } cases[] = {{kEventConnectionStarted, false}, {kEventBytesWritten, false}, {kEventTaskEnded, true}};
  TransferService service(ShortWaits());
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Log().Reset();
    std::atomic<bool> thrown{false};
    Log().hook = [&](const Event& e) -> int {
      if (e.code == c.code && !thrown.exchange(true)) {
        if (e.code == kEventBytesWritten) throw std::bad_alloc();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return 0;
    };
    const fs::path target = dir_ / ("a" + std::to_string(round++) + ".jpg");
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", target)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_TRUE(thrown);
    EXPECT_EQ(Log().Codes().back(), 4);
    EXPECT_EQ(Log().Snapshot().back().value2, c.saved ? kTaskSaved : 0);
    EXPECT_EQ(fs::exists(target), c.saved);
    for (int i = 0; i < 1000 && service.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // And the service takes the next task.
  Log().Reset();
  ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "next.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "next.jpg"), picture));
}

}  // namespace
}  // namespace pictavo::testing
