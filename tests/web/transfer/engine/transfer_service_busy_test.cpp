// A busy host: with hostBusyEndsTask the task ends at once when the host turns its first
// request away, telling the wait asked for; without it nothing changes. The loopback
// server's own connection limit plays the host.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

// Where a task is sent for each way a host turns requests away.
struct BusyHost {
  std::unique_ptr<LoopbackHttpServer> server;  // null: nothing listens at the port
  std::unique_ptr<UnacceptingListener> unaccepting;
  std::string url;
};

enum class Turn { kAnswer, kRefused, kUnaccepting };

BusyHost MakeBusyHost(Turn turn, const std::optional<Reply>& answer) {
  BusyHost host;
  if (turn == Turn::kUnaccepting) {
    host.unaccepting = std::make_unique<UnacceptingListener>();
    host.url = host.unaccepting->Url("/pic.jpg");
    return host;
  }
  auto server = std::make_unique<LoopbackHttpServer>();
  host.url = server->Url("/pic.jpg");
  if (turn == Turn::kRefused) return host;  // the server goes: its port refuses
  server->Route("/pic.jpg", *answer);
  host.server = std::move(server);
  return host;
}

TEST(DownloadTaskTest, AHostBusyEndsNoTaskUnlessAsked) { EXPECT_FALSE(DownloadTask{}.hostBusyEndsTask); }

TEST_F(TransferServiceTest, AHostThatTurnsTheFirstRequestAwayEndsTheTaskAsBusy) {
  const struct {
    const char* name;
    Turn turn;
    std::optional<Reply> answer;
    intptr_t wait;  // value1 of the busy event
  } cases[] = {
      {"503", Turn::kAnswer, Reply::Status(503, "", "busy"), -1},
      {"429", Turn::kAnswer, Reply::Status(429), -1},
      {"503 for 7 s", Turn::kAnswer, Reply::Status(503, "Retry-After: 7\r\n"), 7000},
      {"429 until a date", Turn::kAnswer,
       Reply::Status(429, "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nRetry-After: Sun, 06 Nov 1994 08:50:07 GMT\r\n"),
       30000},
      {"503 for garbage", Turn::kAnswer, Reply::Status(503, "Retry-After: soon\r\n"), -1},
      // A year is the program's to cut short; the event says as much as it can hold.
      {"503 for a year", Turn::kAnswer, Reply::Status(503, "Retry-After: 31536000\r\n"), INT32_MAX},
      {"reset before the head", Turn::kAnswer, Reply::Reset(), -1},
      {"closed before the head", Turn::kAnswer, Reply::Raw(""), -1},
      {"refused", Turn::kRefused, std::nullopt, -1},
      {"no longer accepting", Turn::kUnaccepting, std::nullopt, -1},
  };
  const std::string kept = RandomBytes(20000, 31);
  TransferService service(ShortWaits());
  for (const auto& c : cases) {
    for (const bool withPart : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withPart ? ", continuing a part" : ""));
      Log().Reset();
      BusyHost host = MakeBusyHost(c.turn, c.answer);
      if (c.turn == Turn::kUnaccepting) {
        ASSERT_TRUE(host.unaccepting->Listening());
      }
      const fs::path part = dir_ / "earlier.jpg.part";
      DownloadTask task = Task("/", dir_ / "pic.jpg");
      task.url = host.url;
      task.hostBusyEndsTask = true;
      task.connectTimeout = 300;
      if (withPart) {
        WriteBytes(part, kept);
        task.resumeFrom = RecordPathOf(part);
        task.resumeSize = 50000;
      }
      ASSERT_TRUE(service.AddTask(task));
      ASSERT_TRUE(Log().WaitForEnds(1));

      // No retry: one request, no wait told, and the busy event right before the end.
      if (host.server) {
        const std::vector<RecordedRequest> requests = host.server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].rangeStart.value_or(-1), withPart ? 20000 - 4096 : -1);
      }
      EXPECT_EQ(Log().Count(kEventRetrying), 0);
      const std::vector<Event> events = Log().Snapshot();
      ASSERT_GE(events.size(), 3u);
      EXPECT_EQ(events[events.size() - 3].code, kEventConnectionFailed);
      const Event& busy = events[events.size() - 2];
      EXPECT_EQ(busy.code, kEventHostBusy);
      EXPECT_EQ(busy.value1, c.wait);
      EXPECT_EQ(busy.value2, 0);
      EXPECT_EQ(busy.subject, busy.task);
      EXPECT_EQ(events.back().code, kEventTaskEnded);
      EXPECT_EQ(events.back().value1, 0);
      EXPECT_EQ(events.back().value2, kTaskHostBusy);
      // Nothing under the final name, no part of its own; a part taken over as it came.
      EXPECT_EQ(Log().Count(kEventSizeKnown), 0);
      if (withPart) {
        EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"earlier.jpg.part"});
        EXPECT_TRUE(SameBytes(ReadFile(part), kept));
        fs::remove(part);
      } else {
        EXPECT_TRUE(FilesIn(dir_).empty());
      }
    }
  }
}

// A lone task (hostBusyEndsTask false) meets a busy host as it always has: an answer
// 503 or 429 is an error without retry, a connection let go of is tried again.
TEST_F(TransferServiceTest, WithoutHostBusyEndsTaskABusyHostIsMetAsBefore) {
  const struct {
    const char* name;
    Reply answer;
    std::vector<int> codes;
  } cases[] = {
      {"503", Reply::Status(503, "Retry-After: 1\r\n"), {5, 9, 4}},
      {"429", Reply::Status(429), {5, 9, 4}},
      {"reset", Reply::Reset(), {5, kEventRetrying, kEventRetrying, 9, 4}},
  };
  TransferService service(ShortWaits());  // two retries
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    const std::string path = std::string("/") + c.name + ".jpg";
    server_.Route(path, c.answer);
    ASSERT_TRUE(service.AddTask(Task(path, dir_ / "pic.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Codes(), c.codes);
    // A reset on a connection opened ahead is sent again at once, so only tries count there.
    if (c.codes.size() == 3) {
      EXPECT_EQ(server_.RequestsFor(path).size(), 1u);
    }
    EXPECT_EQ(Log().Snapshot().back().value2, 0);
    EXPECT_TRUE(FilesIn(dir_).empty());
  }
}

// The limit counts requests being answered, as nginx's limit_conn does: a held answer
// takes the one place, the next request is told to wait, and once the first has gone
// out the next is served.
TEST_F(TransferServiceTest, TheServersRequestLimitTurnsAwayTheRequestPastIt) {
  const std::string held = RandomBytes(30000, 32);
  const std::string picture = RandomBytes(3000, 33);
  server_.Route("/held.jpg", Reply::File(held).HoldAfter(1000));
  server_.Route("/pic.jpg", Reply::File(picture));
  server_.LimitRequests(1, Reply::Status(503, "Retry-After: 1\r\n"));
  DownloadTask busyTask = Task("/pic.jpg", dir_ / "pic.jpg");
  busyTask.hostBusyEndsTask = true;
  TransferService other(ShortWaits());
  {
    TransferService holder(ShortWaits());
    DownloadTask holding = Task("/held.jpg", dir_ / "held.jpg");
    holding.receiveTimeout = 600000;
    ASSERT_TRUE(holder.AddTask(holding));
    ASSERT_TRUE(Log().WaitForWritten(1000));
    EXPECT_EQ(server_.RequestsAnswering(), 1);

    const size_t before = Log().Snapshot().size();
    ASSERT_TRUE(other.AddTask(busyTask));
    ASSERT_TRUE(Log().WaitForEnds(1));
    const std::vector<Event> events = Log().Snapshot();
    ASSERT_GE(events.size(), before + 2);
    EXPECT_EQ(events[events.size() - 2].code, kEventHostBusy);
    EXPECT_EQ(events[events.size() - 2].value1, 1000);
    EXPECT_EQ(events.back().value2, kTaskHostBusy);
    EXPECT_EQ(server_.BusyAnswers(), 1);
  }
  // The holder has gone, and its answer with it.
  for (int i = 0; i < 500 && server_.RequestsAnswering() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Log().Reset();
  ASSERT_TRUE(other.AddTask(busyTask));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "pic.jpg"), picture));
  EXPECT_EQ(Log().Count(kEventHostBusy), 0);
  EXPECT_EQ(server_.BusyAnswers(), 1);
  EXPECT_EQ(server_.PeakRequestsAnswering(), 1);
}

// Once the first answer has given the size, a task's further connections that the host
// turns away end as they always did: their ranges go back, the file arrives whole, and
// the task never ends busy with bytes written.
TEST_F(TransferServiceTest, OnlyTheFirstRequestOfATaskCanFindTheHostBusy) {
  const std::string picture = RandomBytes(600 * 1024, 34);
  server_.Route("/big.jpg", Reply::File(picture).Throttle(2 * 1024 * 1024));
  server_.LimitRequests(2, Reply::Status(503, "Retry-After: 1\r\n"));
  TransferService service(ShortWaits());
  DownloadTask task = Task("/big.jpg", dir_ / "big.jpg");
  task.hostBusyEndsTask = true;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1, std::chrono::seconds(60)));
  EXPECT_GT(server_.BusyAnswers(), 0);
  EXPECT_EQ(Log().Count(kEventHostBusy), 0);
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "big.jpg"), picture));
}

}  // namespace
}  // namespace pictavo::testing
