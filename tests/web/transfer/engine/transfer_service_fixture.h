#pragma once
// The transfer service against a loopback server that records what it receives: the log
// of the events a task reports, the fixture with its server and folder, and helpers for
// the bytes and files a test compares.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/loopback_http_server.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo::testing {

namespace fs = std::filesystem;

struct Event {
  int code;
  intptr_t subject;
  intptr_t value1;
  intptr_t value2;
  intptr_t task;
  std::thread::id thread;
  // Pointers in an event are valid only during the call, so what they show is copied.
  std::string fileName;  // kEventSizeKnown, kEventPartialFile and kEventPublishing
  std::string taskUrl;
  int taskFlags;
  std::string taskValidator;  // the task's resumeValidator as the event found it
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

EventLog& Log();
// The event routine every task of the tests reports to.
int RecordEvent(int code, intptr_t subject, intptr_t value1, intptr_t value2, intptr_t task);

extern std::vector<std::string> g_messages;
void RecordMessage(intptr_t, const char* text);

// The record carries paths as UTF-8; the test side works with filesystem paths.
std::string RecordPathOf(const fs::path& path);
std::string ReadFile(const fs::path& path);
void WriteBytes(const fs::path& path, const std::string& bytes);
// Equal contents, reported by size and first difference rather than by dumping the bytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);
std::string RandomBytes(size_t size, unsigned seed);
std::set<std::string> FilesIn(const fs::path& dir);
// Two retries, 50 ms apart.
TransferServiceOptions ShortWaits();

class TransferServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().Reset();
    g_messages.clear();
    ASSERT_TRUE(server_.Listening());
    dir_ = fs::temp_directory_path() / ("pictavo-transfer-" + std::to_string(std::random_device{}()) + "-" +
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

}  // namespace pictavo::testing
