// The record of saved pictures at 100,000 pictures: what its making costs the window's
// thread (the constructor, and Prepare/Keeping while the reading runs), how long the
// reading takes in the background, and the heap it holds, for three records:
//   compact   one line a picture, as after a rewrite;
//   grown     three lines a picture (two part lines, then the saved one) and a stop's two
//             lines every 50 pictures: rewritten compactly by the reading;
//   former    an earlier version's record beside the settings, every path absolute, half
//             of them in this program folder: taken over into a new record.
// Each run starts from a fresh copy of the file; the figures are medians of the runs.
// Usage: record_bench.exe [PICTURES] [RUNS]   (default 100000 5; run through bench/app/record.sh)

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/download/archive_lines.h"
#include "app/download/download_archive.h"
#include "base/utf8_wide.h"
#include "tests/app/soak/process_counts.h"

using namespace pictavo;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Wine answers the private-usage figure with 0: the heaps' blocks in use are counted.
size_t HeapBytes() { return pictavo::testing::CountProcess().heapBytes; }

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  CloseHandle(file);
  return ok;
}

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// A picture's address as the site writes them, and its file in its set's folder (ten
// pictures a set, GBK titles' Chinese part).
std::string AddressOf(int i) {
  return "http://img.touxiang.example/uploads/allimg/" + std::to_string(1000 + i / 1000) + "/" + std::to_string(i) +
         "-" + std::to_string(i * 7919 % 100000) + ".jpg";
}
std::string FileOf(const std::string& folder, int i) {
  return folder + "\\\xE5\x8F\xAF\xE7\x88\xB1\xE5\xA5\xB3\xE7\x94\x9F" + std::to_string(i / 10) +
         "\\\xE8\xBD\xAC\xE8\xBD\xBD\xE6\xB3\xA8\xE6\x98\x8E\xE5\x87\xBA\xE5\xA4\x84QQ\xEF\xBC\x9A"
         "4827163950\xEF\xBC\x88" +
         std::to_string(i % 10 + 1) + "\xEF\xBC\x89.jpg";
}

struct Figures {
  double constructorMs = 0;
  double windowCallsMs = 0;  // Prepare, Keeping, KeepingProblem, Loaded, once each while reading
  double loadMs = 0;
  double lookupMs = 0;  // one SavedIn once read
  double heapMb = 0;
  ArchiveLoadFacts facts;
  size_t bytesAfter = 0;
};

Figures Run(const std::wstring& folder, const std::wstring& former, const std::string& probe) {
  Figures figures;
  const size_t before = HeapBytes();
  const auto start = Clock::now();
  {
    DownloadArchive archive(folder, former);
    const auto made = Clock::now();
    figures.constructorMs = Ms(made - start);
    const bool loadedEarly = archive.Loaded();
    archive.Prepare();
    (void)archive.Keeping();
    (void)archive.KeepingProblem();
    figures.windowCallsMs = Ms(Clock::now() - made);
    if (loadedEarly) std::fprintf(stderr, "record_bench: the reading was done before the window's calls\n");
    archive.WaitUntilLoaded();
    figures.loadMs = Ms(Clock::now() - start);
    const size_t after = HeapBytes();
    figures.heapMb = static_cast<double>(after - std::min(before, after)) / (1 << 20);
    const auto lookup = Clock::now();
    if (archive.Saved(probe).empty()) std::fprintf(stderr, "record_bench: the probe picture is not in the record\n");
    figures.lookupMs = Ms(Clock::now() - lookup);
    figures.facts = archive.LoadFacts();
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW((folder + L"\\" + kDownloadArchiveFileName).c_str(), GetFileExInfoStandard, &data)) {
    figures.bytesAfter = data.nFileSizeLow;
  }
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int pictures = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (pictures <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: record_bench [PICTURES] [RUNS]\n");
    return 2;
  }
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring root = std::wstring(temp) + L"pictavo-record-bench-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring folder = root + L"\\\uD55C\uAE00 program";
  const std::wstring system = root + L"\\system";
  CreateDirectoryW(root.c_str(), nullptr);

  std::string compact = ArchiveHeaderLine();
  std::string grown = ArchiveHeaderLine();
  std::string former = ArchiveHeaderLine();
  const std::string here = WideToUtf8(folder);
  const std::string elsewhere = WideToUtf8(root + L"\\another copy");
  for (int i = 0; i < pictures; ++i) {
    const std::string file = FileOf("", i).substr(1);
    compact += SavedLine(AddressOf(i), file, 20000 + i % 9000);
    grown += PartialLine(AddressOf(i), file + ".part", -1) +
             PartialLine(AddressOf(i), file + ".part", 20000 + i % 9000) +
             SavedLine(AddressOf(i), file, 20000 + i % 9000);
    if (i % 50 == 49) grown += PartialLine(AddressOf(i + 1), FileOf("", i + 1).substr(1) + ".part", 9000) + "\t\n";
    former += SavedLine(AddressOf(i), FileOf(i % 2 ? here : elsewhere, i), 20000 + i % 9000);
  }
  struct Road {
    const char* name;
    const std::string* text;
    bool fromFormer;
  };
  const Road roads[] = {{"compact", &compact, false}, {"grown", &grown, false}, {"former", &former, true}};
  std::printf(
      "a record of %d pictures, %d runs each (medians; window's thread = constructor + Prepare/Keeping while "
      "reading)\n",
      pictures, runs);
  std::printf("  %-8s %10s %8s %12s %12s %10s %10s %12s %12s\n", "record", "file MB", "lines", "constructor",
              "window calls", "reading", "lookup", "heap MB", "file MB after");
  for (const Road& road : roads) {
    std::vector<double> constructor, calls, load, lookup, memory;
    Figures last;
    for (int run = 0; run < runs; ++run) {
      RemoveFolder(folder);
      RemoveFolder(system);
      CreateDirectoryW(folder.c_str(), nullptr);
      CreateDirectoryW(system.c_str(), nullptr);
      if (!WriteWhole((road.fromFormer ? system : folder) + L"\\" + kDownloadArchiveFileName, *road.text)) {
        std::fprintf(stderr, "record_bench: cannot write the record\n");
        return 1;
      }
      last = Run(folder, road.fromFormer ? system : L"", AddressOf(pictures - 1));
      constructor.push_back(last.constructorMs);
      calls.push_back(last.windowCallsMs);
      load.push_back(last.loadMs);
      lookup.push_back(last.lookupMs);
      memory.push_back(last.heapMb);
    }
    std::printf("  %-8s %10.1f %8lld %9.2f ms %9.3f ms %7.0f ms %7.3f ms %12.1f %12.1f%s%s\n", road.name,
                static_cast<double>(road.text->size()) / (1 << 20), static_cast<long long>(last.facts.lines),
                Median(constructor), Median(calls), Median(load), Median(lookup), Median(memory),
                static_cast<double>(last.bytesAfter) / (1 << 20), last.facts.compacted ? " (rewritten)" : "",
                last.facts.tookOver ? " (taken over)" : "");
  }
  RemoveFolder(folder);
  RemoveFolder(system);
  RemoveDirectoryW(root.c_str());
  return 0;
}
