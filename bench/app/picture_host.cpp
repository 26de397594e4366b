// A picture host for the busy-host benchmark, on the test server: the files under ROOT at
// their paths, each connection served at RATE bytes a second; with MOST above 0 it answers
// at most MOST requests at a time and the rest "503" with "Retry-After: 1", as a host with
// a connection limit does. Prints its port, serves for SECONDS, then ends.
// Usage: picture_host ROOT RATE MOST SECONDS

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/loopback_http_server.h"

using pictavo::testing::LoopbackHttpServer;
using pictavo::testing::RecordedRequest;
using pictavo::testing::Reply;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: picture_host ROOT RATE MOST SECONDS\n");
    return 2;
  }
  const std::string root = argv[1];
  const int rate = std::stoi(argv[2]);
  const int most = std::stoi(argv[3]);
  LoopbackHttpServer server;
  if (!server.Listening()) return 1;
  if (most > 0) server.LimitRequests(most, Reply::Status(503, "Retry-After: 1\r\n", "busy"));
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const std::string>> files;
  server.SetFallback([&](const RecordedRequest& request) {
    const std::string& target = request.target;
    if (target.empty() || target[0] != '/' || target.find("..") != std::string::npos) return Reply::Status(404);
    std::shared_ptr<const std::string> bytes;
    {
      std::lock_guard lock(mutex);
      auto& cached = files[target];
      if (!cached) {
        std::ifstream in(root + target, std::ios::binary);
        if (in)
          cached =
              std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      bytes = cached;
    }
    if (!bytes) return Reply::Status(404);
    return Reply::File(bytes).Throttle(rate);
  });
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[4])));
  return 0;
}
