// Tasks one after the other: one at a time, on threads kept between them, and the next
// request on a connection opened ahead, closed when no request takes it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(TransferServiceTest, OneTaskAtATimeAndTheNextFromInsideTheEndEvent) {
  server_.Route("/slow.jpg", Reply::File(RandomBytes(3000, 2)).Throttle(6000));
  server_.Route("/second.jpg", Reply::File("second"));
  server_.Route("/third.jpg", Reply::File("third"));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/slow.jpg", dir_ / "1.jpg")));
  EXPECT_TRUE(service.Busy());
  EXPECT_FALSE(service.AddTask(Task("/second.jpg", dir_ / "2.jpg")));

  // The handler of the first end event adds the third task, as a batch could.
  std::atomic<int> acceptedInHandler{-1};
  const DownloadTask third = Task("/third.jpg", dir_ / "3.jpg");
  Log().hook = [&](const Event& e) {
    if (e.code == 4 && acceptedInHandler < 0) acceptedInHandler = service.AddTask(third) ? 1 : 0;
    return 0;
  };
  ASSERT_TRUE(Log().WaitForEnds(2));
  EXPECT_EQ(acceptedInHandler, 1);
  // And right after an end event has been handled, from this thread.
  ASSERT_TRUE(service.AddTask(Task("/second.jpg", dir_ / "2b.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(3));

  EXPECT_TRUE(server_.RequestsFor("/second.jpg").size() == 1u);
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"1.jpg", "2b.jpg", "3.jpg"}));
  EXPECT_EQ(ReadFile(dir_ / "3.jpg"), "third");
  // Each task's events end with exactly one kEventTaskEnded.
  EXPECT_EQ(Log().Codes().back(), 4);
}

// Under Wine a new thread costs milliseconds: a batch's tasks and connections run on
// threads kept between them rather than on new ones each.
TEST_F(TransferServiceTest, TasksOneAfterTheOtherRunOnThreadsKeptBetweenThem) {
  constexpr int kTasks = 20;
  for (int i = 0; i < kTasks; ++i) server_.Route("/" + std::to_string(i) + ".jpg", Reply::File(RandomBytes(3000, i)));
  TransferService service(ShortWaits());
  std::atomic<int> threads{0};
  std::atomic<int> next{1};
  Log().hook = [&](const Event& e) {
    thread_local bool seen = false;  // fresh on every new thread, whatever id it gets
    if (!seen) {
      seen = true;
      ++threads;
    }
    // The next task from inside the end event, as the batch's sequencer is woken by it.
    if (e.code == 4 && next < kTasks) {
      const int i = next++;
      EXPECT_TRUE(service.AddTask(Task("/" + std::to_string(i) + ".jpg", dir_ / (std::to_string(i) + ".jpg"))));
    }
    return 0;
  };
  ASSERT_TRUE(service.AddTask(Task("/0.jpg", dir_ / "0.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(kTasks));
  EXPECT_EQ(FilesIn(dir_).size(), static_cast<size_t>(kTasks));
  // New threads each would be two a task or more. Kept ones: a task, its connection and
  // the one opened ahead for the next request, as many again while the ones before return,
  // and a few more on a busy machine where a thread is slow to get back to waiting (seen:
  // 7). How many exactly is the scheduler's; one a task is not kept at all.
  EXPECT_LT(threads.load(), kTasks);
}

// Waits, looking now and then, until the condition holds; false when it never does.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The next request to a host goes out on a connection made while the one before was
// answered; one the server has closed meanwhile is replaced at no cost, not even a retry.
TEST_F(TransferServiceTest, TheNextRequestFindsItsConnectionOpenedAhead) {
  const std::string picture = RandomBytes(3000, 21);
  auto first = std::make_unique<LoopbackHttpServer>();
  ASSERT_TRUE(first->Listening());
  const int port = first->Port();
  first->Route("/a.jpg", Reply::File(picture));
  TransferServiceOptions options = ShortWaits();
  options.retryCount = 0;  // any failed try would end a task unsaved
  options.spareIdleMs = 60000;
  TransferService service(options);
  auto add = [&](const std::string& url, const std::string& name) {
    DownloadTask task = Task("/", dir_ / name);
    task.url = url;
    return service.AddTask(task);
  };

  ASSERT_TRUE(add(first->Url("/a.jpg"), "1.jpg"));
  ASSERT_TRUE(Log().WaitForEnds(1));
  ASSERT_TRUE(Eventually([&] { return first->ConnectionsAccepted() == 2; }));
  ASSERT_TRUE(add(first->Url("/a.jpg"), "2.jpg"));
  ASSERT_TRUE(Log().WaitForEnds(2));
  std::vector<RecordedRequest> requests = first->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].connection, 1);
  EXPECT_EQ(requests[1].connection, 2);
  EXPECT_EQ(requests[1].raw, requests[0].raw);  // the same request, byte for byte

  // The server goes, closing the connection kept for the next request, and comes back.
  ASSERT_TRUE(Eventually([&] { return first->ConnectionsAccepted() == 3; }));
  first.reset();
  LoopbackHttpServer second(port);
  ASSERT_TRUE(second.Listening());
  second.Route("/a.jpg", Reply::File(picture));
  ASSERT_TRUE(add(second.Url("/a.jpg"), "3.jpg"));
  ASSERT_TRUE(Log().WaitForEnds(3));
  EXPECT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(Log().Count(9), 0);
  EXPECT_EQ(Log().Count(kEventRetrying), 0);
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "3.jpg"), picture));
}

// A connection opened ahead that no request takes is closed after its idle time, at once
// when the task is cancelled, and when the service goes.
TEST_F(TransferServiceTest, ConnectionsOpenedAheadAndNotUsedAreClosed) {
  server_.Route("/a.jpg", Reply::File(RandomBytes(3000, 22)));
  server_.Route("/silent.jpg", Reply::Stall());
  TransferServiceOptions options = ShortWaits();
  options.spareIdleMs = 60000;
  {
    SCOPED_TRACE("idle");
    TransferServiceOptions quick = options;
    quick.spareIdleMs = 100;
    TransferService service(quick);
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "1.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_TRUE(Eventually([&] { return server_.ConnectionsWithoutRequest() == 1; }));
  }
  {
    SCOPED_TRACE("cancel");
    Log().Reset();
    TransferService service(options);
    intptr_t key = 0;
    DownloadTask task = Task("/silent.jpg", dir_ / "2.jpg");
    task.receiveTimeout = 600000;
    ASSERT_TRUE(service.AddTask(task, &key));
    ASSERT_TRUE(Eventually([&] { return server_.ConnectionsAccepted() == 4; }));  // the request's and one ahead
    ASSERT_TRUE(service.Cancel(key));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_TRUE(Eventually([&] { return server_.ConnectionsWithoutRequest() == 2; }));
  }
  {
    SCOPED_TRACE("service gone");
    Log().Reset();
    {
      TransferService service(options);
      ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "3.jpg")));
      ASSERT_TRUE(Log().WaitForEnds(1));
      ASSERT_TRUE(Eventually([&] { return server_.ConnectionsAccepted() == 6; }));
    }
    EXPECT_TRUE(Eventually([&] { return server_.ConnectionsWithoutRequest() == 3; }));
  }
}

// Services fetching pictures side by side share their connections opened ahead: the
// server never sees more than one connection a picture in flight, and one more.
TEST_F(TransferServiceTest, ServicesSharingTheirSparesHoldOneConnectionEachAndOneAhead) {
  constexpr int kServices = 4;
  constexpr int kEach = 8;
  // Slow enough that every service has a picture on its way while the others ask.
  const std::string picture = RandomBytes(3000, 22);
  server_.SetFallback([&](const RecordedRequest&) { return Reply::File(picture).Throttle(30000); });
  TransferService first(ShortWaits());
  std::vector<std::unique_ptr<TransferService>> services;
  for (int i = 1; i < kServices; ++i) services.push_back(std::make_unique<TransferService>(ShortWaits(), first));
  auto serviceOf = [&](int i) -> TransferService& { return i == 0 ? first : *services[static_cast<size_t>(i - 1)]; };
  auto taskOf = [&](int service, int n) {
    const std::string name = std::to_string(service) + "-" + std::to_string(n) + ".jpg";
    return Task("/" + name, dir_ / name);
  };
  // Each service's next picture from inside its last one's end, as a slot of the queue.
  std::atomic<int> added{kServices};
  Log().hook = [&](const Event& e) {
    if (e.code != kEventTaskEnded) return 0;
    const std::string name = e.taskUrl.substr(e.taskUrl.rfind('/') + 1);
    const int service = name[0] - '0';
    const int n = std::stoi(name.substr(2));
    if (n + 1 < kEach) {
      EXPECT_TRUE(serviceOf(service).AddTask(taskOf(service, n + 1)));
      ++added;
    }
    return 0;
  };
  for (int i = 0; i < kServices; ++i) ASSERT_TRUE(serviceOf(i).AddTask(taskOf(i, 0)));
  ASSERT_TRUE(Log().WaitForEnds(kServices * kEach, std::chrono::seconds(60)));
  EXPECT_EQ(added.load(), kServices * kEach);
  EXPECT_EQ(FilesIn(dir_).size(), static_cast<size_t>(kServices * kEach));
  for (const Event& e : Log().Of(kEventTaskEnded)) EXPECT_EQ(e.value2, kTaskSaved);
  EXPECT_GE(server_.PeakOpenConnections(), kServices);
  EXPECT_LE(server_.PeakOpenConnections(), kServices + 1);
  Log().hook = nullptr;
}

// Either side of the sharing may go first; the one left goes on, without spares once
// the service that owned them has gone.
TEST_F(TransferServiceTest, AServiceSharingSparesOutlivesTheOneItSharesWith) {
  const std::string picture = RandomBytes(3000, 23);
  server_.Route("/a.jpg", Reply::File(picture));
  auto first = std::make_unique<TransferService>(ShortWaits());
  TransferService beside(ShortWaits(), *first);
  ASSERT_TRUE(beside.AddTask(Task("/a.jpg", dir_ / "1.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  first.reset();
  ASSERT_TRUE(beside.AddTask(Task("/a.jpg", dir_ / "2.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(2));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "2.jpg"), picture));
  {
    TransferService owner(ShortWaits());
    auto sharing = std::make_unique<TransferService>(ShortWaits(), owner);
    ASSERT_TRUE(sharing->AddTask(Task("/a.jpg", dir_ / "3.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(3));
    sharing.reset();
    ASSERT_TRUE(owner.AddTask(Task("/a.jpg", dir_ / "4.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(4));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  }
  EXPECT_EQ(Log().Count(kEventConnectionFailed), 0);
}

}  // namespace
}  // namespace pictavo::testing
