// The transfer service against a real nginx, as with_nginx.sh starts it: plain, with
// ranges ignored, and with every ranged request refused (403). Each file must arrive
// whole, every time, also when a part file is continued.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "web/transfer/engine/transfer_service.h"

namespace pictavo {
namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
std::condition_variable g_ended;
int g_ends = 0;
intptr_t g_lastSaved = 0;

int OnEvent(int code, intptr_t, intptr_t, intptr_t value2, intptr_t) {
  if (code == kEventTaskEnded) {
    std::lock_guard lock(g_mutex);
    ++g_ends;
    g_lastSaved = value2;
    g_ended.notify_all();
  }
  return 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountStatus(const fs::path& log, const std::string& status) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\" " + status + " ") != std::string::npos) ++count;
  }
  return count;
}

// The servers with_nginx.sh started: their folder, and each one's name and origin.
void FindServers(fs::path& dir, std::vector<std::pair<std::string, std::string>>& origins) {
  const char* root = std::getenv("PICTAVO_NGINX_DIR");
  ASSERT_NE(root, nullptr) << "run through tests/web/transfer/nginx/with_nginx.sh";
  dir = root;
  std::ifstream list(dir / "origins");
  for (std::string name, url; list >> name >> url;) origins.emplace_back(name, url);
  ASSERT_EQ(origins.size(), 3u);
}

fs::path FreshFolder(const std::string& name) {
  const fs::path out = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  return out;
}

// Gives TASK to SERVICE and waits for its end, which must say the file was saved; ENDS
// counts the ends seen so far.
void RunToEnd(TransferService& service, DownloadTask task, int& ends) {
  task.eventCallback = OnEvent;
  ASSERT_TRUE(service.AddTask(task));
  std::unique_lock lock(g_mutex);
  ASSERT_TRUE(g_ended.wait_for(lock, std::chrono::seconds(60), [&] { return g_ends > ends; }));
  ends = g_ends;
  EXPECT_EQ(g_lastSaved, kTaskSaved);
}

TEST(NginxTransferTest, EveryFileArrivesWholeThroughEachServer) {
  fs::path dir;
  std::vector<std::pair<std::string, std::string>> origins;
  ASSERT_NO_FATAL_FAILURE(FindServers(dir, origins));

  const fs::path out = FreshFolder("pictavo-nginx-out");
  TransferServiceOptions options;
  options.retryWaitMs = 100;
  TransferService service(options);
  int ends = 0;
  for (const auto& [name, origin] : origins) {
    for (const char* file : {"40960.bin", "153600.bin", "1048576.bin", "5242880.bin"}) {
      const std::string expected = ReadFile(dir / "files" / file);
      ASSERT_FALSE(expected.empty());
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(name + " " + file + " round " + std::to_string(round));
        const fs::path target = out / (name + "-" + std::to_string(round) + "-" + file);
        DownloadTask task;
        UsePictureDownloadValues(task);  // as the batch download does
        task.url = origin + "/" + file;
        task.localPath = target.string();
        ASSERT_NO_FATAL_FAILURE(RunToEnd(service, task, ends));
        EXPECT_TRUE(ReadFile(target) == expected) << "file differs or is missing";
        while (service.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  // The servers really did what they are there for.
  EXPECT_GT(CountStatus(dir / "access-plain.log", "206"), 0);
  EXPECT_EQ(CountStatus(dir / "access-noranges.log", "206"), 0);
  EXPECT_GT(CountStatus(dir / "access-refuse.log", "403"), 0);
  std::error_code ignored;
  fs::remove_all(out, ignored);
}

// A part file an earlier task left, continued through each server: by range where ranges
// are served, from the start where they are ignored or refused. The file arrives whole and
// no part file is left.
TEST(NginxTransferTest, APartFileIsFinishedThroughEachServer) {
  fs::path dir;
  std::vector<std::pair<std::string, std::string>> origins;
  ASSERT_NO_FATAL_FAILURE(FindServers(dir, origins));
  const std::string expected = ReadFile(dir / "files" / "1048576.bin");
  ASSERT_EQ(expected.size(), 1048576u);

  const fs::path out = FreshFolder("pictavo-nginx-part");
  TransferServiceOptions options;
  options.retryWaitMs = 100;
  TransferService service(options);
  int ends = [] {
    std::lock_guard lock(g_mutex);
    return g_ends;
  }();
  for (const auto& [name, origin] : origins) {
    SCOPED_TRACE(name);
    const fs::path part = out / "earlier.bin.part";
    std::ofstream(part, std::ios::binary).write(expected.data(), 600000);
    const fs::path target = out / (name + ".bin");
    DownloadTask task;
    UsePictureDownloadValues(task);
    task.url = origin + "/1048576.bin";
    task.localPath = target.string();
    task.resumeFrom = part.string();
    task.resumeSize = static_cast<int64_t>(expected.size());
    ASSERT_NO_FATAL_FAILURE(RunToEnd(service, task, ends));
    EXPECT_TRUE(ReadFile(target) == expected) << "file differs or is missing";
    EXPECT_FALSE(fs::exists(part));
    while (service.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::error_code ignored;
  fs::remove_all(out, ignored);
}

}  // namespace
}  // namespace pictavo
