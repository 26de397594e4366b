// Soak of the transfer service against a server that misbehaves on purpose. Every task
// must end one of two ways: the file under its final name, byte for byte, and the end
// event says saved (never a part of it, whatever the answers claimed); or no file at all
// (no partial file either) and the end event says failed. A file the server's faults still let a careful client get
// must be saved.
//
//   transfer_soak [--seed N] [--tasks N] [--workers N] [--dir PATH]
//   transfer_soak --only TASKSEED     one task of a broken report again, with its events
//
// Prints the figures and exits 1 on any broken promise.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/transfer/soak/fault_http_server.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo::soak {
namespace {

namespace fs = std::filesystem;

// Generous enough that a loaded machine does not time out a server that does answer.
constexpr int kReceiveTimeoutMs = 400;
constexpr int kStallMs = 450;
constexpr int kFaultBudget = 6;
constexpr int kFaultPercent = 50;

struct TaskEnd {
  std::string story;         // messages and connection ends, told when the task breaks a promise
  int64_t plannedSize = -2;  // from kEventSizeKnown: the size the service works with
  bool ended = false;
  bool saved = false;
  intptr_t bytes = 0;
  int eventsAfterEnd = 0;
};

// The event routine is a plain function: results are found by the task's address.
std::mutex g_mutex;
std::condition_variable g_changed;
std::map<std::string, TaskEnd> g_ends;

bool g_verbose = false;

void OnMessage(intptr_t task, const char* text) {
  if (g_verbose) std::printf("    message: %s\n", text);
  std::lock_guard lock(g_mutex);
  g_ends[reinterpret_cast<const DownloadTask*>(task)->url].story += std::string(" ") + text + ";";
}

int OnEvent(int code, intptr_t subject, intptr_t value1, intptr_t value2, intptr_t task) {
  const std::string& url = reinterpret_cast<const DownloadTask*>(task)->url;
  if (g_verbose) {
    std::printf("    event %d from %llx: %lld %lld\n", code, static_cast<unsigned long long>(subject),
                static_cast<long long>(value1), code == 3 ? 0LL : static_cast<long long>(value2));
  }
  std::lock_guard lock(g_mutex);
  TaskEnd& end = g_ends[url];
  if (end.ended) ++end.eventsAfterEnd;
  if (code == kEventConnectionStarted || code == kEventConnectionEnded || code == kEventConnectionFailed) {
    end.story += " [" + std::to_string(code) + " " + std::to_string(subject % 100000) + "]";
  }
  if (code == kEventSizeKnown) end.plannedSize = value1;
  if (code == kEventTaskEnded) {
    end.ended = true;
    end.saved = value2 == kTaskSaved;
    end.bytes = value1;
    g_changed.notify_all();
  }
  return 0;
}

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string FileBytes(uint64_t seed) {
  uint64_t pick = Mix(seed);
  size_t size;
  switch (pick % 10) {
    case 0:
      size = pick / 10 % 101;
      break;  // 0 to 100 bytes
    case 1:
    case 2:
      size = 100 + pick / 10 % 4000;
      break;  // one connection
    case 3:
    case 4:
    case 5:
      size = 4096 + pick / 10 % (200 * 1024);
      break;
    default:
      size = 200 * 1024 + pick / 10 % (1848 * 1024);
      break;  // up to 2 MB
  }
  std::string bytes(size, '\0');
  uint64_t state = seed;
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = Mix(state++);
    std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, size - i));
  }
  return bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Figures {
  std::mutex mutex;
  long tasks = 0;
  long saved = 0;
  long failedAllowed = 0;  // the size came from a lying answer: the file could not be had
  long connections = 0;
  std::array<long, kFaultKinds> faults{};
  std::vector<std::string> broken;
};

// The service took the file's size from a lying answer (or may have learned it from one
// later): then the file cannot be had, and failing is the right end.
bool SizeFromALie(const TaskEnd& end, const ServedFile& served, size_t size) {
  if (served.wrongTotal && end.plannedSize == -1) return true;
  if (!served.wholeFileLengthLie) return false;
  return end.plannedSize == -1 || end.plannedSize != static_cast<int64_t>(size);
}

// One task from publish to checked result; records a broken promise in figures.
void RunTask(FaultHttpServer& server, TransferService& service, const fs::path& dir, uint64_t seed, int id,
             Figures& figures) {
  auto bytes = std::make_shared<const std::string>(FileBytes(seed));
  server.Publish(id, bytes, Mix(seed ^ 0xFA17), kFaultBudget, kFaultPercent);
  const fs::path target = dir / ("t" + std::to_string(id) + ".bin");
  DownloadTask task;
  task.flags = kTransferDownloadFlag;
  task.url = server.Url(id);
  task.localPath = target.string();
  const uint64_t knobs = Mix(seed ^ 0xC0FFEE);
  task.maxConnections = 1 + static_cast<int>(knobs % 10);
  task.connectTimeout = 2000;
  task.sendTimeout = 2000;
  task.receiveTimeout = kReceiveTimeoutMs;
  task.stopWait = 1000;
  task.blockSize = 1024 << (knobs / 10 % 7);
  task.eventCallback = OnEvent;
  task.messageCallback = OnMessage;

  std::string problem;
  if (!service.AddTask(task)) {
    problem = "not started";
  } else {
    std::unique_lock lock(g_mutex);
    if (!g_changed.wait_for(lock, std::chrono::seconds(120), [&] { return g_ends[task.url].ended; })) {
      problem = "no end event within 120 s";
    }
  }
  // The end event is sent after the service is idle; wait for that before the next task.
  for (int i = 0; i < 1000 && service.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const ServedFile served = server.Withdraw(id);
  TaskEnd end;
  {
    std::lock_guard lock(g_mutex);
    end = g_ends[task.url];
    g_ends.erase(task.url);
  }
  const bool exists = fs::exists(target);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    ++files;
  }
  if (problem.empty()) {
    if (end.eventsAfterEnd > 0) {
      problem = "events after the end event";
    } else if (end.saved) {
      if (!exists || ReadFile(target) != *bytes) {
        problem = "reported saved, file missing or different";
      } else if (end.bytes != static_cast<intptr_t>(bytes->size())) {
        problem = "reported saved with a wrong byte count";
      } else if (files != 1) {
        problem = "stray files beside the saved one";
      }
    } else if (exists || files != 0) {
      problem = "reported failed, but a file is there";
    } else if (!SizeFromALie(end, served, bytes->size())) {
      problem = "lost: the faults still let the file be had";
    }
  }
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path(), ignored);

  std::lock_guard lock(figures.mutex);
  if (++figures.tasks % 5000 == 0) {
    std::fprintf(stderr, "  %ld tasks, %zu broken\n", figures.tasks, figures.broken.size() + (problem.empty() ? 0 : 1));
  }
  figures.connections += served.connections;
  for (int f = 0; f < kFaultKinds; ++f) figures.faults[f] += served.faults[f];
  if (end.saved && problem.empty()) ++figures.saved;
  if (!end.saved && problem.empty()) ++figures.failedAllowed;
  if (!problem.empty()) {
    std::string faults;
    for (int f = 1; f < kFaultKinds; ++f) {
      if (served.faults[f] > 0)
        faults += std::string(" ") + FaultName(static_cast<Fault>(f)) + "x" + std::to_string(served.faults[f]);
    }
    figures.broken.push_back("seed " + std::to_string(seed) + " (" + std::to_string(bytes->size()) + " bytes, " +
                             std::to_string(task.maxConnections) + " connections," + faults + "): " + problem +
                             "\n    story:" + end.story);
  }
}

int Main(int argc, char** argv) {
  uint64_t seed = 1;
  std::optional<uint64_t> only;
  long tasks = 300;
  int workers = 4;
  fs::path dir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (flag == "--tasks") {
      tasks = std::strtol(argv[i + 1], nullptr, 10);
    } else if (flag == "--workers") {
      workers = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--only") {
      only = std::strtoull(argv[i + 1], nullptr, 10);
      g_verbose = true;
      tasks = 1;
      workers = 1;
    } else if (flag == "--dir") {
      dir = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: transfer_soak [--seed N] [--tasks N] [--workers N] [--dir PATH]\n");
      return 2;
    }
  }
  dir /= "pictavo-soak-" + std::to_string(seed) + "-" + std::to_string(::getpid());
  FaultHttpServer server(kStallMs);
  if (!server.Listening()) {
    std::fprintf(stderr, "cannot listen on loopback\n");
    return 2;
  }
  TransferServiceOptions options;
  options.retryWaitMs = 1;
  // Every fault costs a connection at most one try; the rest is slack for a loaded machine.
  options.retryCount = kFaultBudget + 10;

  Figures figures;
  std::atomic<long> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const fs::path own = dir / ("w" + std::to_string(w));
      fs::create_directories(own);
      TransferService service(options);
      for (long i; (i = next++) < tasks;) {
        const uint64_t taskSeed = only ? *only : Mix(seed * 1000003 + static_cast<uint64_t>(i));
        RunTask(server, service, own, taskSeed, static_cast<int>(i), figures);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  std::printf("transfer soak: seed %llu, %ld tasks, %d workers, %.1f s\n", static_cast<unsigned long long>(seed),
              figures.tasks, workers, seconds);
  std::printf("  saved %ld, failed as allowed %ld, broken %zu; %ld connections\n", figures.saved, figures.failedAllowed,
              figures.broken.size(), figures.connections);
  std::printf("  faults served:");
  for (int f = 1; f < kFaultKinds; ++f) std::printf(" %s %ld;", FaultName(static_cast<Fault>(f)), figures.faults[f]);
  std::printf("\n");
  for (const std::string& b : figures.broken) std::printf("  BROKEN %s\n", b.c_str());
  return figures.broken.empty() ? 0 : 1;
}

}  // namespace
}  // namespace pictavo::soak

int main(int argc, char** argv) { return pictavo::soak::Main(argc, argv); }
