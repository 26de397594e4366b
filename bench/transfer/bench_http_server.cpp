// A loopback server for the transfer benchmarks, on the test server:
//   /big/<bytes>.bin  that many bytes, with Range support
//   /pic/<n>.jpg      a 30 000-byte picture-sized file
// Usage: bench_http_server PORT SECONDS (serves for SECONDS, then ends).

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/loopback_http_server.h"

using pictavo::testing::LoopbackHttpServer;
using pictavo::testing::RecordedRequest;
using pictavo::testing::Reply;

namespace {

std::shared_ptr<const std::string> Bytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_http_server PORT SECONDS\n");
    return 2;
  }
  LoopbackHttpServer server(std::stoi(argv[1]));
  if (!server.Listening()) return 1;
  std::mutex mutex;
  std::map<size_t, std::shared_ptr<const std::string>> files;
  const auto picture = Bytes(30000);
  server.SetFallback([&](const RecordedRequest& request) {
    const std::string& t = request.target;
    if (t.rfind("/pic/", 0) == 0) return Reply::File(picture);
    if (t.rfind("/big/", 0) == 0 && t.size() > 9 && t.substr(t.size() - 4) == ".bin") {
      const size_t size = std::stoull(t.substr(5, t.size() - 9));
      std::lock_guard lock(mutex);
      auto& bytes = files[size];
      if (!bytes) bytes = Bytes(size);
      return Reply::File(bytes);
    }
    return Reply::Status(404);
  });
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
  return 0;
}
