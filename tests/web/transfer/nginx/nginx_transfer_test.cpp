// The transfer service against a real nginx, as with_nginx.sh starts it: plain, with
// ranges ignored, and with every ranged request refused (403). Each file must arrive
// whole, every time, also when a part file is continued, and a part of a file that has
// changed since is never spliced. A busy nginx (its own limit_conn) turns pictures away
// as busy, never as failed.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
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

// What each task of the tests below ended with, by the file it was for, and what the
// events carried on the way.
struct Outcomes {
  std::mutex mutex;
  std::condition_variable ended;
  std::map<std::string, intptr_t> endOf;     // localPath -> value2 of the end event
  std::map<std::string, intptr_t> busyWait;  // localPath -> value1 of kEventHostBusy
  std::string validator;                     // the last part report's
};
Outcomes g_outcomes;

int OnOutcome(int code, intptr_t, intptr_t value1, intptr_t value2, intptr_t task) {
  const auto* record = reinterpret_cast<const DownloadTask*>(task);
  std::lock_guard lock(g_outcomes.mutex);
  if (code == kEventHostBusy) g_outcomes.busyWait[record->localPath] = value1;
  if (code == kEventPartialFile) g_outcomes.validator = record->resumeValidator;
  if (code == kEventTaskEnded) {
    g_outcomes.endOf[record->localPath] = value2;
    g_outcomes.ended.notify_all();
  }
  return 0;
}

bool WaitForOutcomes(size_t count) {
  std::unique_lock lock(g_outcomes.mutex);
  return g_outcomes.ended.wait_for(lock, std::chrono::seconds(60), [&] { return g_outcomes.endOf.size() >= count; });
}

std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Four pictures at once against a host that serves two: the others come back as busy,
// with the wait nginx asks for, and are saved when asked for again; none fails.
TEST(NginxTransferTest, ABusyNginxTurnsPicturesAwayAsBusyNotAsFailed) {
  fs::path dir;
  std::vector<std::pair<std::string, std::string>> origins;
  ASSERT_NO_FATAL_FAILURE(FindServers(dir, origins));
  const std::string origin = ReadLine(dir / "limited");
  ASSERT_FALSE(origin.empty());
  const std::string expected = ReadFile(dir / "files" / "1048576.bin");
  const fs::path out = FreshFolder("pictavo-nginx-busy");
  {
    std::lock_guard lock(g_outcomes.mutex);
    g_outcomes.endOf.clear();
    g_outcomes.busyWait.clear();
  }
  TransferServiceOptions options;
  options.retryWaitMs = 100;
  TransferService first(options);
  std::vector<std::unique_ptr<TransferService>> services;
  for (int i = 1; i < 4; ++i) services.push_back(std::make_unique<TransferService>(options, first));
  auto serviceOf = [&](int i) -> TransferService& { return i == 0 ? first : *services[static_cast<size_t>(i - 1)]; };
  auto taskFor = [&](int i) {
    DownloadTask task;
    UsePictureDownloadValues(task);
    task.maxConnections = 1;  // one connection a picture, as a program fetching several at once
    task.hostBusyEndsTask = true;
    task.url = origin + "/1048576.bin";
    task.localPath = (out / (std::to_string(i) + ".bin")).string();
    task.eventCallback = OnOutcome;
    return task;
  };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(serviceOf(i).AddTask(taskFor(i)));
  ASSERT_TRUE(WaitForOutcomes(4));

  std::vector<int> turnedAway;
  {
    std::lock_guard lock(g_outcomes.mutex);
    for (int i = 0; i < 4; ++i) {
      const std::string path = taskFor(i).localPath;
      const intptr_t end = g_outcomes.endOf[path];
      EXPECT_TRUE(end == kTaskSaved || end == kTaskHostBusy) << path << " ended " << end;
      if (end != kTaskHostBusy) continue;
      turnedAway.push_back(i);
      EXPECT_EQ(g_outcomes.busyWait[path], 1000);
    }
    g_outcomes.endOf.clear();
  }
  // Two at a time, each for half a second: the four asked at once cannot all be served.
  EXPECT_FALSE(turnedAway.empty());
  EXPECT_EQ(CountStatus(dir / "access-limited.log", "503"), static_cast<int>(turnedAway.size()));
  for (int i : turnedAway) {
    while (serviceOf(i).Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(serviceOf(i).AddTask(taskFor(i)));
  }
  ASSERT_TRUE(WaitForOutcomes(turnedAway.size()));
  {
    std::lock_guard lock(g_outcomes.mutex);
    for (const auto& [path, end] : g_outcomes.endOf) EXPECT_EQ(end, kTaskSaved) << path;
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ReadFile(taskFor(i).localPath) == expected) << i;
  std::error_code ignored;
  fs::remove_all(out, ignored);
}

// A part of a file that nginx has since replaced by another of the same size, the same
// where the part's last bytes are asked for again: its If-Range brings the new file whole.
TEST(NginxTransferTest, APartOfAChangedFileIsNotSplicedByNginx) {
  fs::path dir;
  std::vector<std::pair<std::string, std::string>> origins;
  ASSERT_NO_FATAL_FAILURE(FindServers(dir, origins));
  const std::string origin = origins[0].second;  // plain
  ASSERT_EQ(origins[0].first, "plain");
  const fs::path served = dir / "files" / "changing.bin";
  std::string before(1048576, '\0');
  std::mt19937 random(7);
  for (char& c : before) c = static_cast<char>(random() & 0xFF);
  std::ofstream(served, std::ios::binary).write(before.data(), static_cast<std::streamsize>(before.size()));
  fs::permissions(served,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const fs::path out = FreshFolder("pictavo-nginx-changed");
  {
    std::lock_guard lock(g_outcomes.mutex);
    g_outcomes.endOf.clear();
  }
  TransferServiceOptions options;
  options.retryWaitMs = 100;
  TransferService service(options);
  DownloadTask task;
  UsePictureDownloadValues(task);
  task.url = origin + "/changing.bin";
  task.eventCallback = OnOutcome;
  task.keepPartial = true;
  task.maxConnections = 1;

  // Fetched once whole, to learn the validator nginx gives it.
  task.localPath = (out / "first.bin").string();
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(WaitForOutcomes(1));
  std::string validator;
  {
    std::lock_guard lock(g_outcomes.mutex);
    validator = g_outcomes.validator;
    g_outcomes.endOf.clear();
  }
  ASSERT_FALSE(validator.empty());
  EXPECT_EQ(validator.front(), '"');  // nginx's ETag is strong

  std::string after = before;
  after[1000] = static_cast<char>(after[1000] ^ 0x55);
  after[900000] = static_cast<char>(after[900000] ^ 0x55);
  const auto written = fs::last_write_time(served);
  std::ofstream(served, std::ios::binary | std::ios::trunc)
      .write(after.data(), static_cast<std::streamsize>(after.size()));
  fs::last_write_time(served, written + std::chrono::seconds(10));  // another ETag, whatever the clock did

  const fs::path part = out / "earlier.bin.part";
  std::ofstream(part, std::ios::binary).write(before.data(), 600000);
  while (service.Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  task.localPath = (out / "second.bin").string();
  task.resumeFrom = part.string();
  task.resumeSize = static_cast<int64_t>(before.size());
  task.resumeValidator = validator;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(WaitForOutcomes(1));
  {
    std::lock_guard lock(g_outcomes.mutex);
    EXPECT_EQ(g_outcomes.endOf[task.localPath], kTaskSaved);
    EXPECT_NE(g_outcomes.validator, validator);
  }
  EXPECT_TRUE(ReadFile(task.localPath) == after) << "spliced, or not the new file";
  EXPECT_FALSE(fs::exists(part));
  std::error_code ignored;
  fs::remove(served, ignored);
  fs::remove_all(out, ignored);
}

}  // namespace
}  // namespace pictavo
