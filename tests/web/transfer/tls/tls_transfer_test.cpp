// The transfer service over TLS, against the servers with_tls_nginx.sh starts: files of
// every size arrive whole through nginx over TLS (ranges served, ignored or refused), a
// redirect from http:// to https:// is followed, and every TLS or certificate failure
// (TLS older than 1.2 included) ends the picture as failed at once, with nothing under
// its name.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "web/transfer/engine/transfer_service.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;

struct Log {
  std::mutex mutex;
  std::condition_variable changed;
  int ends = 0;
  intptr_t lastSaved = -1;
  int retries = 0;
  std::vector<std::string> messages;
};

Log& TheLog() {
  static Log log;
  return log;
}

int OnEvent(int code, intptr_t, intptr_t, intptr_t value2, intptr_t) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  if (code == kEventRetrying) ++log.retries;
  if (code == kEventTaskEnded) {
    ++log.ends;
    log.lastSaved = value2;
  }
  log.changed.notify_all();
  return 0;
}

void OnMessage(intptr_t, const char* text) {
  std::lock_guard lock(TheLog().mutex);
  TheLog().messages.emplace_back(text);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

int CountLines(const fs::path& log, const std::string& part) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) ++count;
  }
  return count;
}

class TlsTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("PICTAVO_TLS_DIR");
    ASSERT_NE(root, nullptr) << "run through tests/web/transfer/tls/with_tls_nginx.sh";
    dir_ = fs::path(root);
    std::ifstream list(dir_ / "origins");
    for (std::string name, url; list >> name >> url;) origins_[name] = url;
    ASSERT_EQ(origins_.size(), 11u);
    out_ = fs::temp_directory_path() /
           ("pictavo-tls-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(out_);
    fs::create_directories(out_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(out_, ignored);
  }

  // Runs one picture as the batch download does and waits for its end; true when saved.
  bool Fetch(TransferService& service, const std::string& url, const fs::path& target, const std::string& proxy = "") {
    Log& log = TheLog();
    int ends;
    size_t messagesBefore;
    {
      std::lock_guard lock(log.mutex);
      ends = log.ends;
      messagesBefore = log.messages.size();
    }
    DownloadTask task;
    UsePictureDownloadValues(task);
    task.url = url;
    task.localPath = Utf8(target);
    task.eventCallback = OnEvent;
    task.messageCallback = OnMessage;
    task.proxy = proxy;
    EXPECT_TRUE(service.AddTask(task));
    std::unique_lock lock(log.mutex);
    EXPECT_TRUE(log.changed.wait_for(lock, std::chrono::seconds(60), [&] { return log.ends > ends; }));
    const bool saved = log.lastSaved == kTaskSaved;
    // What the service said on the way tells one failure from another.
    said_.clear();
    for (size_t i = messagesBefore; i < log.messages.size(); ++i) said_ += log.messages[i] + "; ";
    lock.unlock();
    while (service.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return saved;
  }

  std::string said_;  // the service's messages during the last Fetch
  fs::path dir_;
  fs::path out_;
  std::map<std::string, std::string> origins_;
};

TEST_F(TlsTransferTest, EveryFileArrivesWholeThroughEachServer) {
  TransferServiceOptions options;
  options.retryWaitMs = 100;
  TransferService service(options);
  for (const char* name : {"plain", "noranges", "refuse"}) {
    for (const char* file : {"40960.bin", "153600.bin", "1048576.bin", "5242880.bin"}) {
      const std::string expected = ReadFile(dir_ / "files" / file);
      ASSERT_FALSE(expected.empty());
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(std::string(name) + " " + file + " round " + std::to_string(round));
        const fs::path target = out_ / (std::string(name) + "-" + std::to_string(round) + "-" + file);
        EXPECT_TRUE(Fetch(service, origins_[name] + "/" + file, target)) << said_;
        EXPECT_TRUE(ReadFile(target) == expected) << "file differs or is missing";
      }
    }
  }
  // The servers really did what they are there for.
  EXPECT_GT(CountLines(dir_ / "access-plain.log", "\" 206 "), 0);
  EXPECT_EQ(CountLines(dir_ / "access-noranges.log", "\" 206 "), 0);
  EXPECT_GT(CountLines(dir_ / "access-refuse.log", "\" 403 "), 0);
  // Only TLS 1.2 or 1.3 was spoken; say which.
  std::set<std::string> protocols;
  for (const std::string& m : TheLog().messages) {
    if (m.rfind("TLS 1.", 0) == 0) protocols.insert(m);
  }
  ASSERT_FALSE(protocols.empty());
  for (const std::string& p : protocols) {
    EXPECT_TRUE(p == "TLS 1.2" || p == "TLS 1.3") << p;
    std::printf("negotiated: %s\n", p.c_str());
  }
  EXPECT_EQ(CountLines(dir_ / "access-plain.log", " TLSv1.1") + CountLines(dir_ / "access-plain.log", " TLSv1 "), 0);
}

// A body of no told length ends with the server's close_notify: that end is the file's.
TEST_F(TlsTransferTest, ABodyWithoutALengthEndsWithTheServersTlsClose) {
  TransferService service;
  std::string expected;
  for (int i = 0; i < 160; ++i) {
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  }
  const fs::path target = out_ / "clean.bin";
  EXPECT_TRUE(Fetch(service, origins_["body-cut"] + "/clean.bin", target));
  EXPECT_TRUE(ReadFile(target) == expected);
}

TEST_F(TlsTransferTest, ARedirectFromHttpToHttpsIsFollowed) {
  TransferService service;
  const fs::path target = out_ / "moved.bin";
  EXPECT_TRUE(Fetch(service, origins_["redirect"] + "/153600.bin", target));
  EXPECT_TRUE(ReadFile(target) == ReadFile(dir_ / "files" / "153600.bin"));
  EXPECT_EQ(CountLines(dir_ / "access-redirect.log", "\" 301 "), 1);
}

// Through an HTTP proxy the picture goes in a tunnel: the proxy sees host and port only.
TEST_F(TlsTransferTest, ThroughAProxyTheFileGoesInATunnel) {
  TransferService service;
  const std::string proxyUrl = origins_["connect-proxy"];
  const fs::path target = out_ / "tunnelled.bin";
  EXPECT_TRUE(Fetch(service, origins_["plain"] + "/1048576.bin", target, proxyUrl.substr(7)));
  EXPECT_TRUE(ReadFile(target) == ReadFile(dir_ / "files" / "1048576.bin"));
  const std::string plain = origins_["plain"];
  EXPECT_EQ(ReadFile(dir_ / "proxy.log"), "CONNECT " + plain.substr(plain.find("//") + 2) + " HTTP/1.1\n");
}

// Retries are five seconds apart in the program and a minute here: a failure that waited
// for one would not end within the test's wait.
TEST_F(TlsTransferTest, TlsAndCertificateFailuresEndThePictureAtOnce) {
  TransferServiceOptions options;
  options.retryWaitMs = 60000;
  TransferService service(options);
  const std::pair<const char*, const char*> cases[] = {
      {"wrongname", "/153600.bin"},     {"selfsigned", "/153600.bin"}, {"expired", "/153600.bin"},
      {"handshake-cut", "/153600.bin"}, {"body-cut", "/unknown.bin"},  {"body-cut", "/sized.bin"},
      {"oldtls", "/153600.bin"},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(std::string(name) + path);
    {
      std::lock_guard lock(TheLog().mutex);
      TheLog().retries = 0;
    }
    const fs::path target = out_ / (std::string(name) + ".bin");
    EXPECT_FALSE(Fetch(service, origins_[name] + path, target));
    EXPECT_EQ(TheLog().retries, 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(out_)) << "a part file was left";
  }
  // The failing servers were reached, so the failures were theirs.
  EXPECT_EQ(CountLines(dir_ / "access-wrongname.log", "GET"), 0);
  EXPECT_EQ(CountLines(dir_ / "access-selfsigned.log", "GET"), 0);
  EXPECT_EQ(CountLines(dir_ / "access-expired.log", "GET"), 0);
  EXPECT_EQ(CountLines(dir_ / "access-oldtls.log", "GET"), 0);
}

}  // namespace
}  // namespace pictavo
