// The transfer service against a loopback server that records what it receives.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_http_server.h"
#ifdef _WIN32
#include "base/long_path.h"
#include "tests/support/wide_files.h"
#endif
#include "web/transfer/engine/transfer_service.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::Reply;

struct Event {
  int code;
  intptr_t subject;
  intptr_t value1;
  intptr_t value2;
  intptr_t task;
  std::thread::id thread;
  // Pointers in an event are valid only during the call, so what they show is copied.
  std::string fileName;  // events 3 and 20
  std::string taskUrl;
  int taskFlags;
};

// The event routine is a plain function, so what it sees goes into one shared log.
struct EventLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  std::function<int(const Event&)> hook;  // runs inside the routine; its result is the answer

  void Reset() {
    std::lock_guard lock(mutex);
    events.clear();
    hook = nullptr;
  }
  std::vector<Event> Snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const Event& e : Snapshot()) codes.push_back(e.code);
    return codes;
  }
  int Count(int code) {
    const std::vector<int> codes = Codes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  // Until the task has written at least this many bytes.
  bool WaitForWritten(intptr_t bytes, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
      intptr_t written = 0;
      for (const Event& e : events) written += e.code == kEventBytesWritten ? e.value1 : 0;
      return written >= bytes;
    });
  }
  std::vector<Event> Of(int code) {
    std::vector<Event> found;
    for (const Event& e : Snapshot()) {
      if (e.code == code) found.push_back(e);
    }
    return found;
  }
  intptr_t Written() {
    intptr_t written = 0;
    for (const Event& e : Of(kEventBytesWritten)) written += e.value1;
    return written;
  }
  bool WaitForEnds(int ends, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
      return std::count_if(events.begin(), events.end(), [](const Event& e) { return e.code == 4; }) >= ends;
    });
  }
};

EventLog& Log() {
  static EventLog log;
  return log;
}

int RecordEvent(int code, intptr_t subject, intptr_t value1, intptr_t value2, intptr_t task) {
  const DownloadTask* record = reinterpret_cast<const DownloadTask*>(task);
  const Event event{code, subject, value1, value2, task, std::this_thread::get_id(),
                    code == 3 || code == kEventPartialFile ? std::string(reinterpret_cast<const char*>(value2))
                                                           : std::string(),
                    record->url, record->flags};
  std::function<int(const Event&)> hook;
  {
    std::lock_guard lock(Log().mutex);
    Log().events.push_back(event);
    hook = Log().hook;
  }
  // Also when the hook throws: waiters see the event once the hook has had its turn.
  struct Notify {
    ~Notify() { Log().changed.notify_all(); }
  } notify;
  return hook ? hook(event) : 0;
}

std::vector<std::string> g_messages;
void RecordMessage(intptr_t, const char* text) { g_messages.push_back(text); }

// The record carries paths as UTF-8; the test side works with filesystem paths.
std::string RecordPathOf(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Equal contents, reported by size and first difference rather than by dumping the bytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                       << ", first difference at " << at;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(RecordPathOf(entry.path().filename()));
  return names;
}

TransferServiceOptions ShortWaits() {
  TransferServiceOptions options;
  options.retryWaitMs = 50;
  options.retryCount = 2;
  return options;
}

class TransferServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().Reset();
    g_messages.clear();
    ASSERT_TRUE(server_.Listening());
    dir_ = fs::temp_directory_path() /
           ("pictavo-transfer-" + std::to_string(std::random_device{}()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The values the batch download puts into the record for each picture.
  DownloadTask Task(const std::string& path, const fs::path& target) const {
    DownloadTask task;
    UsePictureDownloadValues(task);
    task.url = server_.Url(path);
    task.localPath = RecordPathOf(target);
    task.eventCallback = RecordEvent;
    return task;
  }

  LoopbackHttpServer server_;
  fs::path dir_;
};

TEST(DownloadTaskTest, StartValues) {
  const DownloadTask task;
  EXPECT_EQ(task.flags, 1);
  EXPECT_EQ(task.url, "");
  EXPECT_EQ(task.localPath, "");
  EXPECT_EQ(task.ftpUser, "anonymous");
  EXPECT_NE(task.ftpPassword.find('@'), std::string::npos);
  EXPECT_EQ(task.maxConnections, 1);
  EXPECT_EQ(task.speedLimit, 0);
  EXPECT_EQ(task.connectTimeout, 20000);
  EXPECT_EQ(task.sendTimeout, 20000);
  EXPECT_EQ(task.receiveTimeout, 20000);
  EXPECT_EQ(task.stopWait, 1000);
  EXPECT_EQ(task.blockSize, 20480);
  EXPECT_EQ(task.uploadBlockSize, 1024);
  EXPECT_EQ(task.messageCallback, nullptr);
  EXPECT_EQ(task.eventCallback, nullptr);
  EXPECT_EQ(task.ftpAccount, "");
  EXPECT_EQ(task.ftpTransferMode, 1);
  EXPECT_EQ(task.ftpImageExtensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
  EXPECT_EQ(task.proxy, "");
  EXPECT_EQ(task.referer, "");
}

TEST_F(TransferServiceTest, SavesAFileAndReportsItsLife) {
  const std::string picture = RandomBytes(3000, 1);
  server_.Route("/dir/pic.jpg", Reply::File(picture));
  const fs::path target = dir_ / "pic.jpg";
  TransferService service(ShortWaits());
  DownloadTask task = Task("/dir/pic.jpg", target);
  task.messageCallback = RecordMessage;
  ASSERT_TRUE(service.AddTask(task));
  task.url = "changed";  // the service works on its own copy
  task.localPath.clear();
  ASSERT_TRUE(Log().WaitForEnds(1));

  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);  // below 4096 bytes: one connection
  const std::string host = "127.0.0.1:" + std::to_string(server_.Port());
  EXPECT_EQ(requests[0].raw, "GET /dir/pic.jpg HTTP/1.1\r\n"
                             "Host: " + host + "\r\n"
                             "Accept: */*\r\n"
                             "Referer: http://" + host + "/dir\r\n"
                             "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
                             "Pragma: no-cache\r\n"
                             "Cache-Control: no-cache\r\n"
                             "Connection: close\r\n\r\n");
  EXPECT_TRUE(SameBytes(ReadFile(target), picture));
  EXPECT_EQ(FilesIn(dir_).size(), 1u);

  const std::vector<Event> events = Log().Snapshot();
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events.front().code, 5);
  EXPECT_EQ(events.back().code, 4);
  EXPECT_EQ(Log().Count(4), 1);
  EXPECT_EQ(Log().Count(3), 1);
  EXPECT_EQ(Log().Count(8), 1);
  EXPECT_EQ(Log().Count(9), 0);
  intptr_t written = 0;
  for (const Event& e : events) {
    EXPECT_NE(e.thread, std::this_thread::get_id()) << "event " << e.code;
    if (e.code == 3) {
      EXPECT_EQ(e.value1, 3000);
      EXPECT_EQ(e.fileName, RecordPathOf(target));
    }
    if (e.code == 16) written += e.value1;
  }
  EXPECT_EQ(written, 3000);
  EXPECT_EQ(events.back().value1, 3000);
  EXPECT_EQ(events.back().value2, kTaskSaved);
  EXPECT_EQ(events.back().taskUrl, server_.Url("/dir/pic.jpg"));
  EXPECT_EQ(events.back().taskFlags & 0x1000, 0x1000);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(TransferServiceTest, KeepsNamesGbkLacksAndRenamesBesideThem) {
  // Wine maps non-ASCII file names only under a Unix locale that glibc has installed;
  // without one no program can create such a file, so there is nothing to check.
  const fs::path probe = dir_ / u8"\u6D4B\uD55C";
  if (!std::ofstream(probe).is_open()) GTEST_SKIP() << "this environment cannot create such file names";
  fs::remove(probe);

  server_.Route("/pic.jpg", Reply::File("picture"));
  struct Case {
    const char8_t* folder;
    const char8_t* name;
    const char8_t* renamed;
  };
  const Case cases[] = {
      {u8"\u56FE", u8"\u56FE\u7247\uFF081\uFF09.jpg", u8"\u56FE\u7247\uFF081\uFF09(1).jpg"},  // 图\图片（1）.jpg
      // Korean letters, an umlaut and an emoji: none of them is in GBK.
      {u8"\uD55C\uAE00 Gr\u00F6\u00DFe \U0001F600", u8"\U0001F600 a.b.jpg", u8"\U0001F600 a(1).b.jpg"},
  };
  TransferService service(ShortWaits());
  for (const Case& c : cases) {
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    std::ofstream(folder / c.name) << "old";
    Log().Reset();
    ASSERT_TRUE(service.AddTask(Task("/pic.jpg", folder / c.name)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(ReadFile(folder / c.renamed), "picture");
    EXPECT_EQ(ReadFile(folder / c.name), "old");
    // The partial file took the final name: nothing else is left in the folder.
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{RecordPathOf(c.name), RecordPathOf(c.renamed)}));
  }
}

TEST_F(TransferServiceTest, SendsTheRefererOfTheRecordAndGoesThroughAProxy) {
  server_.Route("/p.jpg", Reply::File("abc"));
  // The loopback server stands in for the proxy: the request line carries the full address.
  server_.Route("http://origin.invalid/dir/p.jpg", Reply::File("proxied"));
  TransferService service(ShortWaits());
  DownloadTask task = Task("/p.jpg", dir_ / "a.jpg");
  task.referer = "http://elsewhere/page.html";
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1));
  ASSERT_EQ(server_.RequestsFor("/p.jpg").size(), 1u);
  EXPECT_EQ(server_.RequestsFor("/p.jpg")[0].Header("Referer"), "http://elsewhere/page.html");

  task = Task("/unused", dir_ / "b.jpg");
  task.url = "http://origin.invalid/dir/p.jpg";
  task.proxy = "127.0.0.1:" + std::to_string(server_.Port());
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(2));
  const std::vector<RecordedRequest> proxied = server_.RequestsFor("http://origin.invalid/dir/p.jpg");
  ASSERT_EQ(proxied.size(), 1u);
  EXPECT_EQ(proxied[0].raw, "GET http://origin.invalid/dir/p.jpg HTTP/1.1\r\n"
                            "Host: origin.invalid\r\n"
                            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
                            "Proxy-Connection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(ReadFile(dir_ / "b.jpg"), "proxied");

  // An https:// picture asks the proxy for a tunnel, naming only host and port; a proxy
  // that answers anything but 2xx (here a plain server's 404) fails the picture at once.
  task.url = "https://origin.invalid/dir/p.jpg";
  task.localPath = RecordPathOf(dir_ / "c.jpg");
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(3));
  EXPECT_EQ(Log().Count(kEventRetrying), 0);
  EXPECT_FALSE(fs::exists(dir_ / "c.jpg"));
#ifdef _WIN32
  ASSERT_EQ(server_.Requests().size(), 3u);
  EXPECT_EQ(server_.Requests().back().raw.rfind("CONNECT origin.invalid:443 HTTP/1.1\r\nHost: origin.invalid:443\r\n", 0),
            0u);
#else
  EXPECT_EQ(server_.Requests().size(), 2u);  // no system TLS: nothing is sent
#endif
}

TEST_F(TransferServiceTest, RefusesAddressesItDoesNotHandleWithoutAnEvent) {
  TransferService service(ShortWaits());
  for (const std::string url : {"", "http://127.0.0.1", "https://127.0.0.1", "ftp://127.0.0.1/a.jpg",
                                "http://127.0.0.1:99999/a.jpg", "http://127.0.0.1/a\r\nX: y"}) {
    SCOPED_TRACE(url);
    DownloadTask task = Task("/", dir_ / "a.jpg");
    task.url = url;
    EXPECT_FALSE(service.AddTask(task));
    EXPECT_FALSE(service.Busy());
  }
  DownloadTask badProxy = Task("/a.jpg", dir_ / "a.jpg");
  badProxy.proxy = "proxy:notaport";
  EXPECT_FALSE(service.AddTask(badProxy));
  // Give a wrongly started thread time to report something.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(Log().Snapshot().empty());
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(FilesIn(dir_).empty());
}

#ifndef _WIN32
// Without a system TLS an "https://" picture is taken on and fails at once, as any TLS
// failure does: no retry waits, no request in plain HTTP, no file.
TEST_F(TransferServiceTest, AnHttpsPictureWithoutSystemTlsFailsAtOnce) {
  TransferServiceOptions options = ShortWaits();
  options.retryWaitMs = 60000;
  TransferService service(options);
  DownloadTask task = Task("/a.jpg", dir_ / "a.jpg");
  task.url = "https" + task.url.substr(4);
  task.messageCallback = RecordMessage;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Count(kEventRetrying), 0);
  EXPECT_EQ(Log().Count(kEventConnectionFailed), 1);
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(FilesIn(dir_).empty());

  // A connection opened ahead to the same host and port in plain HTTP, after an http://
  // picture or on an http:// redirect to https://, is not used for the https:// request.
  server_.Route("/plain.jpg", Reply::File("plain"));
  server_.Route("/up.jpg", Reply::Status(302, "Location: " + task.url + "\r\n"));
  ASSERT_TRUE(service.AddTask(Task("/plain.jpg", dir_ / "plain.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(2));
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(3));
  ASSERT_TRUE(service.AddTask(Task("/up.jpg", dir_ / "up.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(4));
  EXPECT_EQ(Log().Count(kEventRetrying), 0);
  EXPECT_TRUE(server_.RequestsFor("/a.jpg").empty());
  EXPECT_EQ(server_.RequestsFor("/up.jpg").size(), 1u);
  EXPECT_EQ(FilesIn(dir_).size(), 1u);
}
#endif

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
  // Each task's events end with exactly one event 4.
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

TEST_F(TransferServiceTest, ExistingFilesAreNeverOverwritten) {
  server_.Route("/a.jpg", Reply::File("new"));
  std::ofstream(dir_ / "a.jpg", std::ios::binary) << "old";
  TransferService service(ShortWaits());

  // Default answer: a(1), then a(2).
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(round));
    EXPECT_EQ(ReadFile(dir_ / ("a(" + std::to_string(round) + ").jpg")), "new");
  }
  EXPECT_EQ(Log().Count(18), 2);
  EXPECT_EQ(ReadFile(dir_ / "a.jpg"), "old");

  // Answer 1 gives the task up; answer 2 takes the name the handler put into the task.
  Log().Reset();
  Log().hook = [](const Event& e) { return e.code == 18 ? 1 : 0; };
  ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Count(9), 1);
  EXPECT_EQ(Log().Codes().back(), 4);

  Log().Reset();
  const std::string chosen = RecordPathOf(dir_ / "chosen.jpg");
  Log().hook = [&](const Event& e) {
    if (e.code != 18) return 0;
    reinterpret_cast<DownloadTask*>(e.task)->localPath = chosen;
    return 2;
  };
  ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(ReadFile(dir_ / "chosen.jpg"), "new");
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"a.jpg", "a(1).jpg", "a(2).jpg", "chosen.jpg"}));
}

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

TEST_F(TransferServiceTest, FollowsRedirectsOfTheFirstRequest) {
  const std::string picture = RandomBytes(50000, 3);
  server_.Route("/old/pic.jpg", Reply::Status(302, "Location: /new/pic.jpg\r\n"));
  server_.Route("/new/pic.jpg", Reply::File(picture));
  server_.Route("/loop.jpg", Reply::Status(301, "Location: loop.jpg\r\n"));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/old/pic.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "a.jpg"), picture));
  EXPECT_EQ(server_.RequestsFor("/old/pic.jpg").size(), 1u);
  // Further connections fetch their ranges from where the redirect led.
  EXPECT_GE(server_.RequestsFor("/new/pic.jpg").size(), 2u);

  ASSERT_TRUE(service.AddTask(Task("/loop.jpg", dir_ / "b.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(2));
  EXPECT_EQ(Log().Codes().back(), 4);
  EXPECT_FALSE(fs::exists(dir_ / "b.jpg"));
  EXPECT_LT(server_.RequestsFor("/loop.jpg").size(), 20u);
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

TEST_F(TransferServiceTest, SeveralConnectionsDeliverEveryByteOnce) {
  const std::string picture = RandomBytes(600 * 1024 + 17, 4);
  server_.Route("/big.jpg", Reply::File(picture));
  server_.Route("/norange.jpg", Reply::File(picture, false));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/big.jpg", dir_ / "big.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "big.jpg"), picture));
  const std::vector<RecordedRequest> requests = server_.RequestsFor("/big.jpg");
  ASSERT_GE(requests.size(), 5u);
  EXPECT_FALSE(requests[0].rangeStart);
  std::set<int64_t> starts;
  for (size_t i = 1; i < requests.size(); ++i) {
    ASSERT_TRUE(requests[i].rangeStart) << requests[i].raw;
    starts.insert(*requests[i].rangeStart);
  }
  EXPECT_EQ(starts.size(), requests.size() - 1);
  EXPECT_EQ(Log().Count(5), 5);
  EXPECT_EQ(Log().Count(6), 5);
  EXPECT_EQ(Log().Count(9), 0);
  EXPECT_EQ(Log().Snapshot().back().value1, static_cast<intptr_t>(picture.size()));

  // A server that ignores Range still yields the exact file.
  Log().Reset();
  ASSERT_TRUE(service.AddTask(Task("/norange.jpg", dir_ / "norange.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "norange.jpg"), picture));
}

// Servers that refuse ranged requests in the usual ways: the picture is still saved
// whole, from the stream that already carries it or from one more plain request.
TEST_F(TransferServiceTest, RefusedRangesFallBackToOneStream) {
  const struct {
    const char* name;
    size_t size;
    int status;  // the answer to any request with a Range line
  } cases[] = {
      {"/403-small.jpg", 32 * 1024, 403},   {"/403-mid.jpg", 150 * 1024, 403}, {"/403-big.jpg", 1024 * 1024 + 3, 403},
      {"/416.jpg", 300 * 1024, 416},        {"/503.jpg", 80 * 1024, 503},
  };
  std::map<std::string, std::string> files;
  for (const auto& c : cases) files[c.name] = RandomBytes(c.size, static_cast<unsigned>(c.size));
  server_.SetFallback([&](const RecordedRequest& request) {
    for (const auto& c : cases) {
      if (request.target != c.name) continue;
      if (request.rangeStart) return Reply::Status(c.status, "", "refused");
      return Reply::File(files[c.name]);
    }
    return Reply::Status(404);
  });
  TransferService service(ShortWaits());
  int ends = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / (std::string(c.name + 1));
    ASSERT_TRUE(service.AddTask(Task(c.name, target)));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    EXPECT_TRUE(SameBytes(ReadFile(target), files[c.name]));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  }
  EXPECT_EQ(FilesIn(dir_).size(), std::size(cases));
}

// A head past the limit ends that connection; up to the limit it is read, wherever the
// pieces of the head fall.
TEST_F(TransferServiceTest, ReadsLongHeadsUpToTheirLimit) {
  const std::string picture = RandomBytes(20000, 9);
  auto headOf = [](size_t padding) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int n = 0; head.size() < padding; ++n) head += "X-Filler-" + std::to_string(n) + ": " + std::string(80, 'f') + "\r\n";
    return head + "Content-Length: 20000\r\n\r\n";
  };
  server_.Route("/long-head.jpg", Reply::Raw(headOf(100 * 1024) + picture));
  server_.Route("/huge-head.jpg", Reply::Raw(headOf(300 * 1024) + picture));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/long-head.jpg", dir_ / "long.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "long.jpg"), picture));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);

  ASSERT_TRUE(service.AddTask(Task("/huge-head.jpg", dir_ / "huge.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(2));
  EXPECT_FALSE(fs::exists(dir_ / "huge.jpg"));
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  EXPECT_EQ(server_.RequestsFor("/huge-head.jpg").size(), 1u);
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

// A record's block size sizes buffers: absurd values are brought into range, and the
// file still arrives.
TEST_F(TransferServiceTest, AbsurdBlockSizesStillSaveTheFile) {
  const std::string picture = RandomBytes(70000, 11);
  server_.Route("/p.jpg", Reply::File(picture));
  TransferService service(ShortWaits());
  int ends = 0;
  for (int blockSize : {0, -5, 1, 2147483647}) {
    SCOPED_TRACE(blockSize);
    const fs::path target = dir_ / ("b" + std::to_string(ends) + ".jpg");
    DownloadTask task = Task("/p.jpg", target);
    task.blockSize = blockSize;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    EXPECT_TRUE(SameBytes(ReadFile(target), picture));
  }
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

TEST_F(TransferServiceTest, UndoesChunkedFramingAndReadsToTheEndWithoutALength) {
  server_.Route("/chunked.jpg",
                Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n"));
  server_.Route("/nolength.jpg", Reply::Raw("HTTP/1.0 200 OK\r\n\r\nuntil the end"));
  server_.Route("/badchunk.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"));
  TransferService service(ShortWaits());
  server_.Route("/empty.jpg", Reply::File(""));
  const std::pair<const char*, const char*> cases[] = {
      {"/chunked.jpg", "abcdefg"}, {"/nolength.jpg", "until the end"}, {"/badchunk.jpg", nullptr}, {"/empty.jpg", ""}};
  int ends = 0;
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    const fs::path target = dir_ / (std::string(path + 1));
    ASSERT_TRUE(service.AddTask(Task(path, target)));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    if (expected) {
      EXPECT_TRUE(fs::exists(target));
      EXPECT_EQ(ReadFile(target), expected);
      EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);  // also for the empty file
    } else {
      EXPECT_FALSE(fs::exists(target));
      EXPECT_EQ(Log().Snapshot().back().value2, 0);
    }
  }
  EXPECT_EQ(FilesIn(dir_).size(), 3u);
}

// A real picture of the demo site: its structure ends where a JPEG's does.
std::string DemoPicture(const std::string& name) {
  return ReadFile(fs::path(std::getenv("PICTAVO_SOURCE_DIR")) / "tools/demo_site/pictures" / name);
}

// A picture that only the server's close ends, closed before the picture's own end, was
// cut short there: it is fetched again, not saved as it came.
TEST_F(TransferServiceTest, APictureClosedBeforeItsOwnEndIsFetchedAgain) {
  const std::string picture = DemoPicture("p01.jpg");
  ASSERT_GT(picture.size(), 9000u);
  std::atomic<int> calls{0};
  server_.SetFallback([&](const RecordedRequest&) {
    const std::string body = calls++ == 0 ? picture.substr(0, 9000) : picture;
    return Reply::Raw("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + body);
  });
  TransferService service(ShortWaits());
  const fs::path target = dir_ / "cut.jpg";
  ASSERT_TRUE(service.AddTask(Task("/cut.jpg", target)));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(target), picture));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(Log().Count(kEventRetrying), 1);
}

// A retry whose server ignores Range sends the file from its first byte again: the bytes
// written before must come back as they were, or the file would be spliced from two.
TEST_F(TransferServiceTest, AFileThatChangedBetweenTwoAnswersIsNotSpliced) {
  const std::string first = DemoPicture("p01.jpg");
  ASSERT_GT(first.size(), 9000u);
  // Another picture of the same size: only the bytes tell them apart.
  const std::string other = DemoPicture("p02.jpg").substr(0, first.size() - 2) + "\xFF\xD9";
  ASSERT_EQ(other.size(), first.size());
  const struct {
    const char* name;
    bool toldLength;
    bool changed;
    bool refuseRange;  // the retry's Range is refused: the file is asked for whole next
  } cases[] = {
      {"until the close, the same again", false, false, false},
      {"until the close, another file", false, true, false},
      {"of told length, another file", true, true, false},
      {"until the close, Range refused, the same again", false, false, true},
      {"until the close, Range refused, another file", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    std::atomic<int> calls{0};
    const std::string& second = c.changed ? other : first;
    server_.SetFallback([&](const RecordedRequest& request) {
      if (c.refuseRange && request.rangeStart) return (++calls, Reply::Status(403));
      const bool cut = calls++ == 0;
      const std::string& whole = cut ? first : second;
      const std::string length = c.toldLength ? "Content-Length: " + std::to_string(whole.size()) + "\r\n" : "";
      return Reply::Raw("HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n" + (cut ? first.substr(0, 9000) : second));
    });
    TransferService service(ShortWaits());
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    ASSERT_TRUE(service.AddTask(Task("/p.jpg", target)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(calls.load(), c.refuseRange ? 3 : 2);
    if (c.changed) {
      EXPECT_NE(Log().Snapshot().back().value2, kTaskSaved);
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
      EXPECT_TRUE(SameBytes(ReadFile(target), first));
    }
  }
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"until the close, the same again.jpg",
                                                  "until the close, Range refused, the same again.jpg"}));  // nor a partial one
}

// The same over several connections: once the server sends another file whole, the bytes
// it repeats of other connections' ranges are compared too, as far as they are written.
// Without that comparison this saved a spliced file in 3 runs of 3.
TEST_F(TransferServiceTest, AnotherFileSentWholeIsNotSplicedIntoOtherConnectionsRanges) {
  const std::string first = RandomBytes(600 * 1024, 31);
  const std::string other = RandomBytes(600 * 1024, 32);
  std::atomic<int> ranged{0};
  server_.SetFallback([&](const RecordedRequest& request) {
    // The first answer comes at once; its stream runs ahead of the ranges, which come
    // slowly, and the ranges split off for it get the other file.
    if (!request.rangeStart) return Reply::File(first);
    if (++ranged <= 4) return Reply::File(first).Throttle(300 * 1024);
    return Reply::Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + other);
  });
  TransferService service(ShortWaits());
  const fs::path target = dir_ / "spliced.jpg";
  ASSERT_TRUE(service.AddTask(Task("/spliced.jpg", target)));
  ASSERT_TRUE(Log().WaitForEnds(1));
  // Either the first file whole, from the answers that carried it, or nothing. (Which of
  // the two depends on when the other file's answers come; spliced is never right.)
  if (Log().Snapshot().back().value2 == kTaskSaved) {
    EXPECT_TRUE(SameBytes(ReadFile(target), first));
  } else {
    EXPECT_TRUE(FilesIn(dir_).empty());
  }
}

TEST_F(TransferServiceTest, AFileThatCannotBeCreatedEndsWithAnError) {
  server_.Route("/a.jpg", Reply::File("data"));
  TransferService service(ShortWaits());
  for (const std::string& path : {RecordPathOf(dir_ / "missing" / "a.jpg"), std::string()}) {
    Log().Reset();
    DownloadTask task = Task("/a.jpg", dir_);
    task.localPath = path;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Count(9), 1);
    EXPECT_EQ(Log().Codes().back(), 4);
  }
  EXPECT_TRUE(FilesIn(dir_).empty());
}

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

TEST_F(TransferServiceTest, SpeedLimitKeepsTheFileIntact) {
  const std::string picture = RandomBytes(100 * 1024, 7);
  server_.Route("/limited.jpg", Reply::File(picture));
  TransferService service(ShortWaits());
  DownloadTask task = Task("/limited.jpg", dir_ / "a.jpg");
  task.speedLimit = 1024 * 1024;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "a.jpg"), picture));
}

// Answers that carry part of the file, in the ways servers send them. A file is saved
// only when its end is proven; otherwise nothing is left under any name.
TEST_F(TransferServiceTest, PartialAnswersAreNeverSavedAsWhole) {
  const std::string picture = RandomBytes(30000, 12);
  const std::string total = std::to_string(picture.size());
  auto part206 = [&](size_t from, size_t count, const std::string& shownTotal) {
    count = std::min(count, picture.size() - from);
    return Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                      std::to_string(from + count - 1) + "/" + shownTotal + "\r\nContent-Length: " +
                      std::to_string(count) + "\r\n\r\n" + picture.substr(from, count));
  };
  auto unsatisfiable = [](const std::string& contentRange) {
    return Reply::Raw("HTTP/1.1 416 Range Not Satisfiable\r\n" + contentRange + "Content-Length: 0\r\n\r\n");
  };
  // Total unknown on every answer; the end is proven by a 416 that names the size reached.
  auto starsThen416 = [&](const RecordedRequest& r) {
    const size_t from = static_cast<size_t>(r.rangeStart.value_or(0));
    if (from >= picture.size()) return unsatisfiable("Content-Range: bytes */" + total + "\r\n");
    return part206(from, 10000, "*");
  };
  const struct Case {
    const char* name;
    std::function<Reply(const RecordedRequest&)> answer;
    bool saved;
  } cases[] = {
      {"206 with an unknown total, more of them, then 416 at the end", starsThen416, true},
      {"206 with an unknown total, then a range that tells it",
       [&](const RecordedRequest& r) { return r.rangeStart ? Reply::File(picture) : part206(0, 10000, "*"); }, true},
      {"206 with an unknown total, then 200 with the whole file",
       [&](const RecordedRequest& r) { return r.rangeStart ? Reply::File(picture, false) : part206(0, 10000, "*"); },
       true},
      {"200 with a short Content-Range and the whole length",
       [&](const RecordedRequest&) {
         return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9999/" + total + "\r\nContent-Length: " + total +
                           "\r\n\r\n" + picture);
       },
       true},
      {"200 with a short Content-Range, read to the close",
       [&](const RecordedRequest&) {
         return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9999/*\r\n\r\n" + picture);
       },
       true},
      {"chunked body cut short, continued by ranges with an unknown total",
       [&](const RecordedRequest& r) {
         if (r.rangeStart) return starsThen416(r);
         return Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2ee0\r\n" + picture.substr(0, 12000) +
                           "\r\n");
       },
       true},
      {"206 with an unknown total, then 416 without a size",
       [&](const RecordedRequest& r) { return r.rangeStart ? unsatisfiable("") : part206(0, 10000, "*"); }, false},
      {"206 with an unknown total, then 416 naming another size",
       [&](const RecordedRequest& r) {
         return r.rangeStart ? unsatisfiable("Content-Range: bytes */25000\r\n") : part206(0, 10000, "*");
       },
       false},
      {"chunked body cut short, then ranges that never end",
       [&](const RecordedRequest& r) {
         if (r.rangeStart) return part206(static_cast<size_t>(*r.rangeStart), 0, "*");
         return Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2ee0\r\n" + picture.substr(0, 12000));
       },
       false},
  };
  TransferService service(ShortWaits());
  int ends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetFallback(c.answer);
    const fs::path target = dir_ / "a.jpg";
    ASSERT_TRUE(service.AddTask(Task("/partial.jpg", target)));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    const Event end = Log().Snapshot().back();
    if (c.saved) {
      EXPECT_TRUE(SameBytes(ReadFile(target), picture));
      EXPECT_EQ(end.value2, kTaskSaved);
      EXPECT_EQ(end.value1, static_cast<intptr_t>(picture.size()));
    } else {
      EXPECT_EQ(end.value2, 0);
    }
    EXPECT_EQ(FilesIn(dir_).size(), c.saved ? 1u : 0u);
    std::error_code ignored;
    fs::remove(target, ignored);
  }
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

// A size beyond any disk fails before anything is written or asked for; a body without a
// known end fails once it passes the limit, while one within it, or of a known size, is saved.
TEST_F(TransferServiceTest, SizesTheDiskCannotHoldAndEndlessBodiesFail) {
  const std::string body = RandomBytes(20000, 15);
  server_.Route("/huge.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1125899906842624\r\n\r\n" + body));
  server_.Route("/huge-range.jpg", Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/"
                                              "1125899906842624\r\nContent-Length: 20000\r\n\r\n" + body));
  server_.Route("/until-close.jpg", Reply::Raw("HTTP/1.0 200 OK\r\n\r\n" + body));
  server_.Route("/within.jpg", Reply::Raw("HTTP/1.0 200 OK\r\n\r\n" + body.substr(0, 10000)));
  server_.Route("/chunked.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4e20\r\n" + body +
                                           "\r\n0\r\n\r\n"));
  server_.Route("/star.jpg", Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/*\r\n"
                                        "Content-Length: 20000\r\n\r\n" + body));
  server_.Route("/known.jpg", Reply::File(body));
  TransferServiceOptions options = ShortWaits();
  options.maxUnknownSizeBytes = 10000;
  TransferService service(options);
  const std::pair<const char*, bool> cases[] = {
      {"/huge.jpg", false},    {"/huge-range.jpg", false}, {"/until-close.jpg", false}, {"/within.jpg", true},
      {"/chunked.jpg", false}, {"/star.jpg", false},       {"/known.jpg", true},
  };
  for (const auto& [path, saved] : cases) {
    SCOPED_TRACE(path);
    Log().Reset();
    const fs::path target = dir_ / (std::string(path + 1));
    ASSERT_TRUE(service.AddTask(Task(path, target)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Snapshot().back().value2, saved ? kTaskSaved : 0);
    EXPECT_EQ(fs::exists(target), saved);
    if (std::string(path).rfind("/huge", 0) == 0) {
      EXPECT_EQ(server_.RequestsFor(path).size(), 1u);
      EXPECT_EQ(Log().Count(kEventBytesWritten), 0);
    }
  }
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"within.jpg", "known.jpg"}));
}

// The name is settled again when the picture is complete: a file that took it meanwhile
// (another program, a user's copy) keeps it, and the picture takes the next free name.
TEST_F(TransferServiceTest, ANameTakenWhileDownloadingGivesTheNextFreeName) {
  const std::string picture = RandomBytes(3000, 16);
  server_.Route("/a.jpg", Reply::File(picture));
  const struct Case {
    const char* before;  // exists when the task starts ("" none)
    const char* during;  // appears once the size is known
    const char* saved;
  } cases[] = {{"", "a.jpg", "a(1).jpg"}, {"a.jpg", "a(1).jpg", "a(2).jpg"}};
  TransferService service(ShortWaits());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    Log().Reset();
    if (*c.before) std::ofstream(dir_ / c.before) << "before";
    Log().hook = [&](const Event& e) {
      if (e.code == kEventSizeKnown) std::ofstream(dir_ / c.during) << "during";
      return 0;
    };
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(dir_ / c.saved), picture));
    EXPECT_EQ(ReadFile(dir_ / c.during), "during");
    std::set<std::string> expected{c.during, c.saved};
    if (*c.before) expected.insert(c.before);
    EXPECT_EQ(FilesIn(dir_), expected);
    for (const std::string& name : expected) fs::remove(dir_ / name);
  }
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


// Folders past the 260 characters of a plain Windows path: the picture is saved, beside
// a file of its name, as anywhere else.
TEST_F(TransferServiceTest, SavesIntoAFolderPastThePlainPathLimit) {
  fs::path deep = dir_;
  std::vector<fs::path> levels;
  for (int i = 0; i < 6; ++i) {
    deep /= std::string(60, static_cast<char>('a' + i));
    levels.push_back(deep);
  }
  ASSERT_GT(deep.native().size(), 300u);
#ifdef _WIN32
  for (const fs::path& level : levels) ASSERT_TRUE(CreateDirectoryW(LongPathForm(level.native()).c_str(), nullptr));
  testing::WriteFileBytes(LongPathForm((deep / "pic.jpg").native()), "old");
  auto read = [](const fs::path& path) { return testing::ReadFileBytes(LongPathForm(path.native())); };
#else
  fs::create_directories(deep);
  std::ofstream(deep / "pic.jpg") << "old";
  auto read = [](const fs::path& path) { return ReadFile(path); };
#endif
  const std::string picture = RandomBytes(50000, 18);
  server_.Route("/pic.jpg", Reply::File(picture));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/pic.jpg", deep / "pic.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(read(deep / "pic(1).jpg"), picture));
  EXPECT_EQ(read(deep / "pic.jpg"), "old");
#ifdef _WIN32
  // The plain-path clean-up of the fixture cannot reach this deep.
  DeleteFileW(LongPathForm((deep / "pic.jpg").native()).c_str());
  DeleteFileW(LongPathForm((deep / "pic(1).jpg").native()).c_str());
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    RemoveDirectoryW(LongPathForm(level->native()).c_str());
  }
#endif
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stopped or cancelled task with keepPartial leaves the part file holding the file's
// first bytes, and says where it is and, once they go in order, for what size; without
// keepPartial nothing is left and nothing more is said.
TEST_F(TransferServiceTest, AStoppedOrCancelledTaskKeepsItsPartOnlyWhenAsked) {
  const std::string picture = RandomBytes(30000, 21);  // one connection: one segment
  server_.Route("/held.jpg", Reply::File(picture).HoldAfter(10000));
  const struct {
    const char* name;
    bool keep;
    bool cancel;  // otherwise the service is destroyed
  } cases[] = {{"cancelled and kept", true, true},
               {"cancelled", false, true},
               {"stopped and kept", true, false},
               {"stopped", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    {
      TransferService service(ShortWaits());
      DownloadTask task = Task("/held.jpg", target);
      task.keepPartial = c.keep;
      task.receiveTimeout = 600000;
      intptr_t key = 0;
      ASSERT_TRUE(service.AddTask(task, &key));
      ASSERT_TRUE(Log().WaitForWritten(10000));
      if (c.cancel) {
        ASSERT_TRUE(service.Cancel(key, 0));
        ASSERT_TRUE(Log().WaitForEnds(1));
        EXPECT_EQ(Log().Snapshot().back().value2, 0);
      }
    }
    EXPECT_EQ(Log().Count(kEventTaskEnded), c.cancel ? 1 : 0);
    const fs::path part = fs::path(target.native() + fs::path(".part").native());
    const std::vector<Event> reports = Log().Of(kEventPartialFile);
    if (!c.keep) {
      EXPECT_TRUE(reports.empty());
      EXPECT_TRUE(FilesIn(dir_).empty());
      continue;
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value1, -1);
    EXPECT_EQ(reports[1].value1, 30000);
    for (const Event& e : reports) EXPECT_EQ(e.fileName, RecordPathOf(part));
    // The part is named before the size is known, and sized before any byte goes in.
    const auto at = [&](int code, intptr_t value1) {
      const std::vector<Event> events = Log().Snapshot();
      return std::find_if(events.begin(), events.end(),
                          [&](const Event& e) { return e.code == code && (value1 == -2 || e.value1 == value1); }) -
             events.begin();
    };
    EXPECT_LT(at(kEventPartialFile, -1), at(kEventSizeKnown, -2));
    EXPECT_LT(at(kEventSizeKnown, -2), at(kEventPartialFile, 30000));
    EXPECT_LT(at(kEventPartialFile, 30000), at(kEventBytesWritten, -2));
    EXPECT_TRUE(SameBytes(ReadFile(part), picture.substr(0, 10000)));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(part.filename())});
    fs::remove(part);
  }
}

// Several connections write at several places: what a stop leaves has gaps, so the part
// is never reported with a size and is removed.
TEST_F(TransferServiceTest, APartWrittenBySeveralConnectionsIsNotKept) {
  const std::string picture = RandomBytes(600 * 1024, 22);
  server_.Route("/big.jpg", Reply::File(picture).HoldAfter(20000));
  {
    TransferService service(ShortWaits());
    DownloadTask task = Task("/big.jpg", dir_ / "big.jpg");
    task.keepPartial = true;
    task.receiveTimeout = 600000;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForWritten(5 * 20000));  // every connection has written its first bytes
  }
  EXPECT_EQ(Log().Count(kEventConnectionStarted), 5);
  const std::vector<Event> reports = Log().Of(kEventPartialFile);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value1, -1);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

// A part file an earlier task left, under another name: the task asks only for its last
// bytes and what follows, on one connection, and saves the whole file under its target.
TEST_F(TransferServiceTest, ContinuesAPartFileByRange) {
  const std::string picture = RandomBytes(200000, 23);
  const int64_t size = static_cast<int64_t>(picture.size());
  server_.Route("/pic.jpg", Reply::File(picture));
  TransferService service(ShortWaits());
  int round = 0;
  for (const int64_t length : {int64_t{150000}, size, int64_t{1000}}) {
    SCOPED_TRACE(length);
    Log().Reset();
    const size_t asked = server_.RequestsFor("/pic.jpg").size();
    const fs::path part = dir_ / "earlier name.jpg.part";
    WriteBytes(part, picture.substr(0, static_cast<size_t>(length)));
    const fs::path target = dir_ / ("pic" + std::to_string(round++) + ".jpg");
    DownloadTask task = Task("/pic.jpg", target);
    task.keepPartial = true;
    task.resumeFrom = RecordPathOf(part);
    task.resumeSize = size;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));

    const std::vector<RecordedRequest> requests = server_.RequestsFor("/pic.jpg");
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().rangeStart.value_or(-1), length - std::min<int64_t>(length, 4096));
    EXPECT_EQ(Log().Snapshot().back().value1, size);
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(target), picture));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(target.filename())});
    EXPECT_EQ(Log().Written(), size - length);  // only the bytes written now
    EXPECT_EQ(Log().Count(kEventConnectionStarted), 1);
    ASSERT_EQ(Log().Of(kEventSizeKnown).size(), 1u);
    EXPECT_EQ(Log().Of(kEventSizeKnown)[0].value1, size);
    const std::vector<Event> reports = Log().Of(kEventPartialFile);
    // Taken over still continuable for its size: a stop before the answer keeps it so.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value1, size);
    EXPECT_EQ(reports[1].value1, size);
    EXPECT_EQ(reports[1].fileName, RecordPathOf(part));
    fs::remove(target);
  }
}

// Answers that do not continue the part, and part files that cannot be continued: the
// task starts over in that file and saves the whole file as a new task would, leaving no
// other file behind.
TEST_F(TransferServiceTest, APartThatCannotBeContinuedStartsOver) {
  const std::string picture = RandomBytes(50000, 24);
  const int64_t size = static_cast<int64_t>(picture.size());
  const std::string kept = picture.substr(0, 30000);
  const int64_t from = 30000 - 4096;
  std::string changed = kept;
  changed[29000] = static_cast<char>(changed[29000] ^ 0x55);  // within the bytes asked for again
  // The same bytes and one more: only the total tells that this is another file.
  const std::string otherTotal = picture.substr(static_cast<size_t>(from)) + "?";
  const struct {
    const char* name;
    std::optional<std::string> part;  // nullopt: no file at resumeFrom
    std::optional<Reply> rangedAnswer;  // the answer to the first request's Range; otherwise the file
    bool askAgain;  // the whole file takes one more request
  } cases[] = {
      {"200 ignoring Range", kept, Reply::File(picture, false), false},
      {"206 of another total", kept,
       Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                  std::to_string(size) + "/" + std::to_string(size + 1) +
                  "\r\nContent-Length: " + std::to_string(otherTotal.size()) + "\r\n\r\n" + otherTotal),
       true},
      {"416", kept, Reply::Status(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n"), true},
      {"503", kept, Reply::Status(503), true},
      {"changed bytes in the overlap", changed, std::nullopt, true},
      {"no file", std::nullopt, std::nullopt, false},
      {"an empty file", std::string(), std::nullopt, false},
      {"a file longer than told", picture + "more", std::nullopt, false},
  };
  std::atomic<int> answered{0};
  const std::optional<Reply>* rangedAnswer = nullptr;
  server_.SetFallback([&](const RecordedRequest& request) {
    if (answered++ == 0 && request.rangeStart && *rangedAnswer) return **rangedAnswer;
    return Reply::File(picture);
  });
  TransferService service(ShortWaits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    answered = 0;
    rangedAnswer = &c.rangedAnswer;
    const size_t asked = server_.Requests().size();
    const fs::path part = dir_ / "earlier.jpg.part";
    if (c.part) WriteBytes(part, *c.part);
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    DownloadTask task = Task("/p.jpg", target);
    task.resumeFrom = RecordPathOf(part);
    task.resumeSize = size;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));

    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_EQ(Log().Snapshot().back().value1, size);
    EXPECT_TRUE(SameBytes(ReadFile(target), picture));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(target.filename())});
    EXPECT_EQ(Log().Written(), size);
    const std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_GE(requests.size(), asked + 2);  // 50000 bytes: more than one connection
    const bool continuable = c.part && !c.part->empty() && c.part->size() <= picture.size();
    EXPECT_EQ(requests[asked].rangeStart.value_or(-1), continuable ? from : -1);
    if (c.askAgain) {
      EXPECT_FALSE(requests[asked + 1].rangeStart) << requests[asked + 1].raw;
    }
    fs::remove(target);
  }
}

// A server that closes in the middle of the body: the task waiting to try again is
// cancelled and keeps the bytes it has, and a later task finishes the file from them.
TEST_F(TransferServiceTest, ACutBodyLeavesAPartThatALaterTaskFinishes) {
  const std::string picture = RandomBytes(30000, 26);
  std::atomic<int> calls{0};
  server_.SetFallback([&](const RecordedRequest&) {
    if (calls++ == 0) return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 30000\r\n\r\n" + picture.substr(0, 12345));
    return Reply::File(picture);
  });
  const fs::path target = dir_ / "cut.jpg";
  {
    TransferServiceOptions options = ShortWaits();
    options.retryWaitMs = 600000;
    TransferService service(options);
    Log().hook = [&](const Event& e) {
      if (e.code == kEventRetrying) {
        EXPECT_TRUE(service.Cancel(e.task, 0));
      }
      return 0;
    };
    DownloadTask task = Task("/cut.jpg", target);
    task.keepPartial = true;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));
  }
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  const std::vector<Event> reports = Log().Of(kEventPartialFile);
  ASSERT_EQ(reports.size(), 2u);
  ASSERT_EQ(reports[1].value1, 30000);
  const std::string partPath = reports[1].fileName;
  EXPECT_TRUE(SameBytes(ReadFile(fs::path(std::u8string(partPath.begin(), partPath.end()))), picture.substr(0, 12345)));

  Log().Reset();
  TransferService service(ShortWaits());
  DownloadTask task = Task("/cut.jpg", target);
  task.resumeFrom = partPath;
  task.resumeSize = reports[1].value1;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(target), picture));
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"cut.jpg"});
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rangeStart.value_or(-1), 12345 - 4096);
  EXPECT_EQ(Log().Written(), 30000 - 12345);
}

}  // namespace
}  // namespace pictavo
