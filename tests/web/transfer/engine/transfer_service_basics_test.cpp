// A task's record, what a saved picture's request says and what it reports, the
// record's referer, proxy, block size and speed limit, redirects and addresses refused.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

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
  EXPECT_EQ(requests[0].raw,
            "GET /dir/pic.jpg HTTP/1.1\r\n"
            "Host: " +
                host +
                "\r\n"
                "Accept: */*\r\n"
                "Referer: http://" +
                host +
                "/dir\r\n"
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
  EXPECT_EQ(proxied[0].raw,
            "GET http://origin.invalid/dir/p.jpg HTTP/1.1\r\n"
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
  EXPECT_EQ(
      server_.Requests().back().raw.rfind("CONNECT origin.invalid:443 HTTP/1.1\r\nHost: origin.invalid:443\r\n", 0),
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

}  // namespace
}  // namespace pictavo::testing
