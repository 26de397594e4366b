/*
 * Records what transfer tasks report and supplies the bytes and files the tests compare. A task
 * calls RecordEvent, which stores a copy in the one shared log, runs the test's hook and hands
 * back its answer, then wakes the waiters. Tests reset the log before a case, add a task, wait on
 * the log and only then compare files.
 */
#include "tests/web/transfer/engine/transfer_service_fixture.h"

#include <fstream>
#include <iterator>

namespace pictavo::testing {

EventLog& Log() {
  static EventLog log;
  return log;
}

int RecordEvent(int code, intptr_t subject, intptr_t value1, intptr_t value2, intptr_t task) {
  const DownloadTask* record = reinterpret_cast<const DownloadTask*>(task);
  // Only these codes carry a text pointer in value2. Others put a plain number there, such as
  // kTaskSaved in the end event, which must not be read as an address.
  const Event event{code,
                    subject,
                    value1,
                    value2,
                    task,
                    std::this_thread::get_id(),
                    code == 3 || code == kEventPartialFile || code == kEventPublishing
                        ? std::string(reinterpret_cast<const char*>(value2))
                        : std::string(),
                    record->url,
                    record->flags,
                    record->resumeValidator};
  // Copied under the lock but called after it is released: the mutex is not recursive, so a hook
  // that reads the log would otherwise deadlock.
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
  // Without a hook the answer is 0, the default.
  return hook ? hook(event) : 0;
}

std::vector<std::string> g_messages;
void RecordMessage(intptr_t, const char* text) { g_messages.push_back(text); }

// The record carries paths as UTF-8; the test side works with filesystem paths.
std::string RecordPathOf(const fs::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Equal contents, reported by size and first difference rather than by dumping the bytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // If one string is a prefix of the other, this ends at the shorter length: "ab" against "abc"
  // gives 2.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                       << ", first difference at " << at;
}

// The standard fixes mt19937's sequence, so a seed gives the same bytes on every run.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Lists one level only, subfolders included by name; throws if the folder is missing.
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

}  // namespace pictavo::testing
