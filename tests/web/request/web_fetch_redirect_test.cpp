// Where an answer points: the location the caller gets, and redirects followed by the
// engine, by the platform or not at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/web/request/web_fetch_test_support.h"
#include "web/request/web_fetch.h"

namespace pictavo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string Origin(const LoopbackHttpServer& server) { return server.Url(""); }

TEST(WebFetchWire, LocationComesFromLocationLinesOrIsTheHeaderText) {
  LoopbackHttpServer server;
  server.Route("/content", Ok("x", {"Content-Location: /x"}));
  server.Route("/plain", Ok("plain", {"X-Note: none"}));
  std::string location, raw;
  WebFetch(server.Url("/content"), {.location = &location});
  EXPECT_EQ(location, "/x");

  location.clear();
  WebFetch(server.Url("/plain"), {.location = &location, .rawHeaders = &raw});
  EXPECT_THAT(raw, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(raw, HasSubstr("X-Note: none\r\n"));
  EXPECT_EQ(location, raw);

  location = "kept";
  WebFetch(server.Url("/plain"), {.location = &location});
  EXPECT_EQ(location, "kept");
}

TEST(WebFetchWire, PermanentRedirectWithNoRedirectIsFollowedByTheEngine) {
  LoopbackHttpServer target;
  target.SetFallback([](const RecordedRequest& r) { return Ok("moved here: " + r.target); });
  // The Location value is taken as the new origin; the old path and query follow it.
  LoopbackHttpServer redirecting;
  redirecting.Route("/p/q?r", Reply::Status(301, Lines({"Location: " + target.Url("/other")}), "old body"));
  const std::string first = redirecting.Url("/p/q?r");
  const std::string followUp = target.Url("/other/p/q?r");
  std::string headers, location;

  EXPECT_EQ(WebFetch(first, {.extraHeaders = &headers, .location = &location, .noRedirect = true}),
            "moved here: /other/p/q?r");
  // Without the caller's header variable the follow-up completes a fresh block.
  EXPECT_EQ(WebFetch(first, {.noRedirect = true}), "moved here: /other/p/q?r");

  ASSERT_EQ(redirecting.Requests().size(), 2u);
  const auto followed = target.Requests();
  ASSERT_EQ(followed.size(), 2u);
  // The caller's block, completed by the first request, is sent again as it is.
  EXPECT_THAT(HeaderValues(followed[0], "Referer"), ElementsAre(first));
  EXPECT_EQ(headers, "Referer: " + first + kDefaultBlock);
  EXPECT_THAT(HeaderValues(followed[1], "Referer"), ElementsAre(followUp));
  // The follow-up's answer has no Location line: location holds its header text.
  EXPECT_THAT(location, StartsWith("HTTP/1.1 200 OK\r\n"));
}

TEST(WebFetchWire, OtherRedirectsWithNoRedirectAreReturnedAsTheyAre) {
  LoopbackHttpServer server;
  server.Route("/from", Reply::Status(302, Lines({"Location: /to"}), "found body"));
  server.Route("/to", Ok("to body"));
  std::string location;
  EXPECT_EQ(WebFetch(server.Url("/from"), {.location = &location, .noRedirect = true}), "found body");
  EXPECT_EQ(location, "/to");
  ASSERT_EQ(server.Requests().size(), 1u);

  // Without noRedirect the platform follows the same answer itself.
  EXPECT_EQ(WebFetch(server.Url("/from")), "to body");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].target, "/to");
}

TEST(WebFetchWire, TwoAddressesAnsweringPermanentRedirectToEachOtherEnd) {
  std::atomic<int> served{0};
  LoopbackHttpServer a, b;
  a.SetFallback([&](const RecordedRequest&) {
    return Reply::Status(301, Lines({"Location: " + Origin(b)}), "a answer " + std::to_string(++served));
  });
  b.SetFallback([&](const RecordedRequest&) {
    return Reply::Status(301, Lines({"Location: " + Origin(a)}), "b answer " + std::to_string(++served));
  });
  std::string location;

  const std::string body = WebFetch(a.Url("/loop"), {.location = &location, .noRedirect = true});

  // The first request and kMaxPermanentRedirects follow-ups; the last answer is returned.
  const int total = 1 + kMaxPermanentRedirects;
  EXPECT_EQ(served.load(), total);
  EXPECT_EQ(a.RequestsFor("/loop").size() + b.RequestsFor("/loop").size(), static_cast<std::size_t>(total));
  EXPECT_EQ(body, (total % 2 == 1 ? "a answer " : "b answer ") + std::to_string(total));
  EXPECT_EQ(location, total % 2 == 1 ? Origin(b) : Origin(a));
}

}  // namespace
}  // namespace pictavo::testing
