// Cost of one WebFetch against a loopback server: the round trip of a small page, and
// the time to take in a large page block by block, as GBK and as UTF-8 that is
// converted. Prints the times.
//
//   request_bench [megabytes]      default: 10
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/loopback_http_server.h"
#include "web/request/web_fetch.h"

namespace {

using namespace pictavo;
using pictavo::testing::LoopbackHttpServer;
using pictavo::testing::Reply;

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Best of `runs`, in milliseconds.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, Milliseconds(std::chrono::steady_clock::now() - start));
  }
  return best;
}

std::string Page(std::size_t bytes, const std::string& unit) {
  std::string page;
  page.reserve(bytes + unit.size());
  while (page.size() < bytes) page += unit;
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::size_t large = static_cast<std::size_t>(megabytes * 1024 * 1024);

  LoopbackHttpServer server;
  const std::string gbkUnit = "<li>\xC5\xAE\xC9\xFA\xCD\xB7\xCF\xF1</li>\n";  // 女生头像
  const std::string utf8Unit = "<li>\xE5\xA5\xB3\xE7\x94\x9F\xE5\xA4\xB4\xE5\x83\x8F</li>\n";
  server.Route("/small", Reply::Status(200, "", Page(2048, gbkUnit)));
  server.Route("/large-gbk", Reply::Status(200, "Content-Type: text/html; charset=gbk\r\n", Page(large, gbkUnit)));
  server.Route("/large-utf8", Reply::Status(200, "Content-Type: text/html; charset=utf-8\r\n", Page(large, utf8Unit)));

  std::size_t got = 0;
  constexpr int kSmallCalls = 200;
  const double small = Best(3, [&] {
    for (int i = 0; i < kSmallCalls; ++i) got += WebFetch(server.Url("/small")).size();
  });
  std::printf("small page (2 KB): %.2f ms per call (%d calls)\n", small / kSmallCalls, kSmallCalls);

  const double gbk = Best(3, [&] { got += WebFetch(server.Url("/large-gbk")).size(); });
  std::printf("large page, GBK (%.1f MB): %.1f ms, %.1f MB/s\n", megabytes, gbk, megabytes / (gbk / 1000));

  const double utf8 = Best(3, [&] { got += WebFetch(server.Url("/large-utf8")).size(); });
  std::printf("large page, UTF-8 converted (%.1f MB): %.1f ms, %.1f MB/s\n", megabytes, utf8,
              megabytes / (utf8 / 1000));
  return got > 0 ? 0 : 1;
}
