// The kept queue at start and while a queue runs: a queue of stand-in page sets (titles,
// addresses and folders like the site's) written whole and read back, from a folder in
// %TEMP%. Rows per size: the text alone (encode, decode) and the file (write: new file,
// flush, replace; read: the file and its decoding, the way the program reads it at
// start). The file is in the system's cache when it is read, as after a recent exit.
// Then the program's own start with that file beside it: the window's thread in the
// Downloads constructor (the keeper made, the file read, its sets made paused entries)
// and in the first Snapshot of those rows (the queue controller's first news); and one
// write by the keeper's thread of the rows a Snapshot gives (KeptSetsOf, then the file).
//
// Usage: kept_queue_bench [SETS ...]   (default 1000 100000), 15 rounds of each

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/download/downloads.h"
#include "app/download/kept_queue.h"
#include "app/download/kept_queue_file.h"
#include "app/download/queue_keeper.h"
#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_service.h"

namespace {

using namespace pictavo;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;

std::vector<KeptSet> StandInQueue(int count) {
  std::vector<KeptSet> sets;
  for (int i = 0; i < count; ++i) {
    KeptSet set;
    // "［唯美］女生头像（12张） i", its folder the title's Chinese part.
    set.title =
        "\xEF\xBC\xBB\xE5\x94\xAF\xE7\xBE\x8E\xEF\xBC\xBD\xE5\xA5\xB3\xE7\x94\x9F\xE5\xA4\xB4\xE5\x83\x8F"
        "\xEF\xBC\x88"
        "12\xE5\xBC\xA0\xEF\xBC\x89 " +
        std::to_string(i);
    set.folder =
        "\xEF\xBC\xBB\xE5\x94\xAF\xE7\xBE\x8E\xEF\xBC\xBD\xE5\xA5\xB3\xE7\x94\x9F\xE5\xA4\xB4\xE5\x83\x8F"
        "\xEF\xBC\x88\xE5\xBC\xA0\xEF\xBC\x89" +
        std::to_string(i);
    set.address = "http://127.0.0.1:8931/qqtouxiang/nvsheng/" + std::to_string(20000 + i) + ".html";
    set.total = i % 5 == 0 ? 0 : 12;
    set.saved = set.total == 0 ? 0 : i % 12;
    set.state = set.total == 0 ? KeptSetState::kWaiting : KeptSetState::kSaving;
    sets.push_back(std::move(set));
  }
  return sets;
}

// The kept queue's text put in place as it is, a whole file, before the program starts.
bool PutFile(const std::wstring& path, const std::string& text) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  return whole;
}

// Median, min and max in ms of kRounds runs of `step`; `before`, untimed, ahead of each.
void Row(const char* what, int sets, const std::function<bool()>& step, const std::function<void()>& before = nullptr) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    if (before) before();
    const Clock::time_point start = Clock::now();
    if (!step()) {
      std::printf("%-34s %7d sets: FAILED\n", what, sets);
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-34s %7d sets %10.3f ms median %10.3f min %10.3f max\n", what, sets, times[times.size() / 2],
              times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 100000};

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"pictavo-kept-queue-bench-" + std::to_wstring(GetCurrentProcessId());
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    std::printf("cannot make %ls\n", folder.c_str());
    return 1;
  }
  for (const int count : sizes) {
    const std::vector<KeptSet> sets = StandInQueue(count);
    const std::string text = EncodeKeptQueue(sets);
    std::printf("a queue of %d sets: %zu bytes\n", count, text.size());
    Row("encode (text alone)", count, [&] { return EncodeKeptQueue(sets).size() == text.size(); });
    Row("decode (text alone)", count, [&] { return DecodeKeptQueue(text).sets.size() == sets.size(); });
    KeptQueueFile file(folder);
    file.Read();
    Row("write (new file, flush, replace)", count,
        [&] { return file.Write(sets).result == KeptQueueWriteResult::kWritten; });
    Row("read at start (file, decode)", count, [&] {
      const KeptQueue queue = KeptQueueFile(folder).Read();
      return queue.problem == KeptQueueProblem::kNone && queue.sets.size() == sets.size();
    });

    // The program's start, the file as EncodeKeptQueue wrote it. Each round's Downloads
    // goes after the clock, with its keeper; nothing changed, so nothing is written.
    const std::wstring path = folder + L"\\" + kKeptQueueFileName;
    DownloadTask task;
    TransferService transfer;
    DownloadsSetup setup;
    setup.programDirectory = folder;
    std::unique_ptr<Downloads> downloads;
    const auto fresh = [&] {
      downloads.reset();
      if (!PutFile(path, text)) {
        std::printf("cannot write %ls\n", path.c_str());
        std::exit(1);
      }
    };
    const auto start = [&] {
      downloads = std::make_unique<Downloads>(setup, transfer, task);
      return downloads->KeptQueueText().find(std::to_wstring(count)) != std::wstring::npos;
    };
    Row("Downloads constructor (UI thread)", count, start, fresh);
    Row("first Snapshot of the rows (UI)", count,
        [&] { return downloads->Snapshot().rows.size() == static_cast<size_t>(count); });
    // The keeper's write, on its own thread in the program: the rows as it takes them.
    const QueueSnapshot rows = downloads->Snapshot();
    Row("keeper write (KeptSetsOf, file)", count, [&] {
      const std::vector<KeptSet> kept = KeptSetsOf(rows.rows, folder);
      return kept.size() == sets.size() && file.Write(kept).result == KeptQueueWriteResult::kWritten;
    });
    downloads.reset();
  }
  DeleteFileW((folder + L"\\" + kKeptQueueFileName).c_str());
  RemoveDirectoryW(folder.c_str());
  return 0;
}
