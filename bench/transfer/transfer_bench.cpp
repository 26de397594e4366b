// Times the transfer service on loopback:
//   transfer_bench single URL FILE CONNECTIONS   one file over up to CONNECTIONS connections
//   transfer_bench list URLFILE DIR              the addresses of URLFILE one after the other,
//                                                each added when the previous end event came
// Prints the seconds taken on stdout.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "web/transfer/engine/transfer_service.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_ended;
int g_endCount = 0;

int OnEvent(int code, intptr_t, intptr_t, intptr_t, intptr_t) {
  if (code == pictavo::kEventTaskEnded) {
    std::lock_guard lock(g_mutex);
    ++g_endCount;
    g_ended.notify_all();
  }
  return 0;
}

void WaitForEnds(int count) {
  std::unique_lock lock(g_mutex);
  g_ended.wait(lock, [&] { return g_endCount >= count; });
}

pictavo::DownloadTask TaskFor(const std::string& url, const std::string& path, int connections) {
  pictavo::DownloadTask task;
  task.flags = 4096;
  task.url = url;
  task.localPath = path;
  task.maxConnections = connections;
  task.connectTimeout = 5000;
  task.sendTimeout = 5000;
  task.receiveTimeout = 10000;
  task.blockSize = 10240;
  task.eventCallback = OnEvent;
  return task;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  pictavo::TransferService service;
  const auto start = std::chrono::steady_clock::now();
  if (args.size() == 4 && args[0] == "single") {
    if (!service.AddTask(TaskFor(args[1], args[2], std::stoi(args[3])))) return 2;
    WaitForEnds(1);
  } else if (args.size() == 3 && args[0] == "list") {
    std::ifstream list(args[1]);
    std::string url;
    int added = 0;
    while (std::getline(list, url)) {
      if (url.empty()) continue;
      const std::string name = url.substr(url.rfind('/') + 1);
      // The service is idle once the previous end event has been handled.
      if (!service.AddTask(TaskFor(url, args[2] + "/" + name, 5))) return 1;
      WaitForEnds(++added);
    }
  } else {
    std::fprintf(stderr, "usage: transfer_bench single URL FILE CONNECTIONS | list URLFILE DIR\n");
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", seconds);
  return 0;
}
