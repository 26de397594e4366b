// The calls the engine makes for one request, observed through the scripted stand-in
// for WinINet: the access type, the flags, the time limits and the order of closing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/web/request/scripted_internet.h"
#include "web/request/default_user_agent.h"
#include "web/request/fetch_engine.h"

namespace pictavo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The header lines that follow the Referer value when the caller gives none of its own. It starts
// with CR LF because it is joined directly to that value, and it has no CR LF at its end, so a
// Cookie line can be added behind it.
const std::string kDefaultBlock =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

TEST(FetchEngineCalls, HttpsAddressOnlyGet) {
  ScriptedInternet net;
  net.responses["host/"] = {"HTTP/1.1 200 OK\r\n\r\n", std::string(1500, 'b')};

  EXPECT_EQ(FetchBody(net, "https://Host", {}), std::string(1500, 'b'));

  EXPECT_THAT(
      net.log,
      ElementsAre("Open " + Text(DefaultUserAgent) + " 1 null null 0", "Connect root \"host\" 443 null null 3 0 0",
                  "OpenRequest connection \"GET\" \"/\" \"HTTP/1.1\" null null 0x80800010 0",
                  "Send request Referer: https://Host" + kDefaultBlock + " | ", "Read 1024 -> 1024", "Read 1024 -> 476",
                  "Read 1024 -> 0", "Query 22 5000 spaces null", "Close request", "Close connection", "Close root"));
}

TEST(FetchEngineCalls, ProxyPostWithOwnCookiesAndNoRedirect) {
  ScriptedInternet net;
  net.responses["h/p?q=1"] = {"HTTP/1.1 200 OK\r\n\r\n", "ok"};
  std::string cookies;

  EXPECT_EQ(
      FetchBody(
          net, "http://h:8080/p?q=1",
          {.method = 1, .postText = "x=1", .sendCookies = &cookies, .noRedirect = true, .proxy = "127.0.0.1:3128"}),
      "ok");

  ASSERT_GE(net.log.size(), 4u);
  EXPECT_EQ(net.log[0], "Open " + Text(DefaultUserAgent) + " 3 \"http=127.0.0.1:3128\" \"\" 0");
  EXPECT_EQ(net.log[1], "Connect root \"h\" 8080 null null 3 0 0");
  EXPECT_EQ(net.log[2], "OpenRequest connection \"POST\" \"/p?q=1\" \"HTTP/1.1\" null null 0x80284010 0");
  EXPECT_EQ(net.log[3], "Send request Referer: http://h:8080/p?q=1" + kDefaultBlock + " | x=1");
}

// Every handle of every request gets the caller's three limits; the program's own page
// fetches get the documented 30 s.
TEST(FetchEngineCalls, EveryHandleGetsTheTimeLimits) {
  using namespace std::chrono_literals;
  using Option = std::tuple<HINTERNET, DWORD, DWORD>;
  const auto limitsOf = [](DWORD connect, DWORD send, DWORD receive) {
    std::vector<Option> all;
    for (HINTERNET handle : {kRoot, kConnection, kRequest}) {
      all.insert(all.end(), {{handle, INTERNET_OPTION_CONNECT_TIMEOUT, connect},
                             {handle, INTERNET_OPTION_SEND_TIMEOUT, send},
                             {handle, INTERNET_OPTION_RECEIVE_TIMEOUT, receive}});
    }
    return all;
  };

  ScriptedInternet net;
  net.responses["h/p"] = {"HTTP/1.1 200 OK\r\n\r\n", "ok"};
  WebFetchParams params;
  params.timeLimits = {.connect = 1500ms, .send = 2s, .receive = 250ms};
  EXPECT_EQ(FetchBody(net, "http://h/p", params), "ok");
  EXPECT_THAT(net.options, ElementsAreArray(limitsOf(1500, 2000, 250)));

  net.options.clear();
  EXPECT_TRUE(FetchPageBody(net, "http://h/p").has_value());
  EXPECT_THAT(net.options, ElementsAreArray(limitsOf(30000, 30000, 30000)));
}

TEST(FetchEngineCalls, AFailedOpenClosesWhatWasOpenedAndTouchesNothing) {
  struct Case {
    const char* name;
    void (*arrange)(ScriptedInternet&);
    const char* url;
    std::vector<std::string> closes;
  };
  const std::vector<Case> cases = {
      {"root", [](ScriptedInternet& n) { n.failOpen = true; }, "http://h/", {}},
      {"connection", [](ScriptedInternet& n) { n.failConnect = true; }, "http://h/", {"Close root"}},
      {"request",
       [](ScriptedInternet& n) { n.failOpenRequest = true; },
       "http://h/",
       {"Close connection", "Close root"}},
      // A port WinINet cannot hold is not wrapped into another one.
      {"port out of range", [](ScriptedInternet&) {}, "http://h:70000/", {"Close root"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedInternet net;
    c.arrange(net);
    std::string headers = "X: 1", location = "keep", received = "keep", raw = "keep";
    std::string cookies = "a=1";
    Bytes post;

    EXPECT_EQ(FetchBody(net, c.url,
                        {.method = 1,
                         .postText = "t",
                         .sendCookies = &cookies,
                         .receivedCookies = &received,
                         .extraHeaders = &headers,
                         .location = &location,
                         .postBytes = &post,
                         .rawHeaders = &raw}),
              "");

    std::vector<std::string> closes;
    for (const std::string& line : net.log) {
      if (line.rfind("Close", 0) == 0) closes.push_back(line);
      EXPECT_EQ(line.rfind("Send", 0), std::string::npos) << line;
    }
    EXPECT_THAT(closes, ElementsAreArray(c.closes));
    EXPECT_EQ(headers, "X: 1");
    EXPECT_EQ(location, "keep");
    EXPECT_EQ(received, "keep");
    EXPECT_EQ(raw, "keep");
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(post, "");
  }
}

TEST(FetchEngineCalls, PermanentRedirectRepeatsTheRequestWithTheSameParameters) {
  ScriptedInternet net;
  net.responses["h/a?b"] = {
      "HTTP/1.1 301 Moved Permanently\r\nLocation: https://new\r\n"
      "Set-Cookie: s=2; path=/\r\n\r\n",
      "old"};
  std::string cookies = "t=1", location;

  EXPECT_EQ(FetchBody(net, "http://h/a?b",
                      {.sendCookies = &cookies, .location = &location, .noRedirect = true, .proxy = "p:1"}),
            "");  // the scripted follow-up has no body

  std::vector<std::string> opens;
  for (const std::string& line : net.log) {
    if (line.rfind("Open", 0) == 0 || line.rfind("Connect", 0) == 0 || line.rfind("Send", 0) == 0) {
      opens.push_back(line);
    }
  }
  EXPECT_THAT(opens, ElementsAre("Open " + Text(DefaultUserAgent) + " 3 \"http=p:1\" \"\" 0",
                                 "Connect root \"h\" 80 null null 3 0 0",
                                 "OpenRequest connection \"GET\" \"/a?b\" \"HTTP/1.1\" null null 0x80284010 0",
                                 "Send request Referer: http://h/a?b" + kDefaultBlock + "\r\nCookie: t=1 | ",
                                 "Open " + Text(DefaultUserAgent) + " 3 \"http=p:1\" \"\" 0",
                                 "Connect root \"new\" 443 null null 3 0 0",
                                 "OpenRequest connection \"GET\" \"/a?b\" \"HTTP/1.1\" null null 0x80A80010 0",
                                 // Own cookies now hold the received one; the block is a fresh one
                                 // because the caller passed no header variable.
                                 "Send request Referer: https://new/a?b" + kDefaultBlock + "\r\nCookie: s=2; t=1 | "));
  EXPECT_EQ(cookies, "s=2; t=1");
  // The follow-up's header query failed: location holds the untouched buffer.
  EXPECT_TRUE(location == std::string(5000, ' '));
}

}  // namespace
}  // namespace pictavo::testing
