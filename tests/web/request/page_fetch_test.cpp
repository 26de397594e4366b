// The page fetch the program's pages use, through the scripted stand-in for WinINet: its
// redirects, its failures and the bounds on the head and the body.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/web/request/scripted_internet.h"
#include "web/request/fetch_engine.h"

namespace pictavo::testing {
namespace {

// A body as a short text for failure messages: the bodies here run to megabytes.
std::string Shown(const std::optional<Bytes>& body) {
  return body ? std::to_string(body->size()) + " bytes \"" + body->substr(0, 16) + "\"" : "nothing";
}

TEST(PageFetch, RedirectsAreFollowedHereNeverByThePlatformAndEndAfterTheBound) {
  ScriptedInternet net;
  net.responses["h/loop"] = {"HTTP/1.1 302 Found\r\nLocation: /loop\r\n\r\n", ""};
  EXPECT_EQ(FetchPageBody(net, "http://h/loop"), std::nullopt);
  int requests = 0;
  for (const std::string& line : net.log) {
    if (line.rfind("OpenRequest", 0) != 0) continue;
    ++requests;
    const DWORD flags = std::stoul(line.substr(line.find("0x")), nullptr, 16);
    EXPECT_TRUE(flags & INTERNET_FLAG_NO_AUTO_REDIRECT) << line;
  }
  EXPECT_EQ(requests, kMaxPageRedirects + 1);

  // A chain of exactly the bound still arrives, relative targets and all.
  ScriptedInternet chain;
  for (int i = 0; i < kMaxPageRedirects; ++i) {
    chain.responses["h/d/c" + std::to_string(i)] = {
        "HTTP/1.1 30" + std::to_string(i % 2 ? 1 : 7) + " Moved\r\nlocation: c" + std::to_string(i + 1) + "\r\n\r\n",
        ""};
  }
  chain.responses["h/d/c" + std::to_string(kMaxPageRedirects)] = {"HTTP/1.1 200 OK\r\n\r\n", "end"};
  EXPECT_EQ(FetchPageBody(chain, "http://h/d/c0"), "end");
}

TEST(PageFetch, NoAnswerAndErrorStatusesFailWhileAnEmptyPageIsAPage) {
  struct Case {
    const char* name;
    std::optional<std::string> rawHeaders;
    std::optional<std::string> expected;
  } cases[] = {
      {"empty page", "HTTP/1.1 200 OK\r\n\r\n", ""},
      {"page", "HTTP/1.0 200 OK\r\n\r\n", "body"},
      {"not found", "HTTP/1.1 404 Not Found\r\n\r\n", std::nullopt},
      {"forbidden", "HTTP/1.1 403 Forbidden\r\n\r\n", std::nullopt},
      {"server error", "HTTP/1.1 503 Unavailable\r\n\r\n", std::nullopt},
      {"redirect to nowhere", "HTTP/1.1 302 Found\r\n\r\n", std::nullopt},
      {"no answer", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedInternet net;
    net.responses["h/p"] = {c.rawHeaders, c.expected ? *c.expected : std::string("error page")};
    EXPECT_EQ(FetchPageBody(net, "http://h/p"), c.expected);
  }
  ScriptedInternet unreachable;
  unreachable.failConnect = true;
  EXPECT_EQ(FetchPageBody(unreachable, "http://h/p"), std::nullopt);
}

TEST(PageFetch, APartialOrOversizedBodyIsAFailedFetch) {
  constexpr std::size_t kLimit = 100000;
  const std::string whole(kLimit, 'w');
  const std::string lengthLine = "\r\nContent-Length: " + std::to_string(kLimit);
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"as long as announced", {"HTTP/1.1 200 OK" + lengthLine + "\r\n\r\n", whole}, whole},
      {"fewer bytes than announced", {"HTTP/1.1 200 OK" + lengthLine + "\r\n\r\n", whole.substr(1)}, std::nullopt},
      // How a platform that notices a cut body (mid-body or a chunked one without its
      // last chunk) reports it.
      {"a read that fails", {"HTTP/1.1 200 OK\r\n\r\n", whole, true}, std::nullopt},
      {"a read that fails at once", {"HTTP/1.1 200 OK" + lengthLine + "\r\n\r\n", "", true}, std::nullopt},
      {"unannounced, at the bound", {"HTTP/1.1 200 OK\r\n\r\n", whole}, whole},
      {"unannounced, past the bound", {"HTTP/1.1 200 OK\r\n\r\n", whole + "x"}, std::nullopt},
      {"announced past the bound", {"HTTP/1.1 200 OK\r\nContent-Length: 100001\r\n\r\n", whole + "x"}, std::nullopt},
      {"announced beyond any number",
       {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "x"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedInternet net;
    net.responses["h/p"] = c.response;
    const auto body = FetchPageBody(net, "http://h/p", kLimit);
    EXPECT_TRUE(body == c.expected) << Shown(body) << " instead of " << Shown(c.expected);
    EXPECT_EQ(net.log.back(), "Close root");
  }
}

// The bound is read against, never after: an endless body stops right past it, and one
// announced past it is not read at all.
TEST(PageFetch, AnEndlessBodyStopsAtTheBoundWhichListsA10MbPage) {
  ScriptedInternet endless;
  endless.responses["h/p"] = {"HTTP/1.1 200 OK\r\n\r\n", "", false, true};
  EXPECT_TRUE(FetchPageBody(endless, "http://h/p") == std::nullopt);
  std::size_t asked = 0;
  for (const std::string& line : endless.log) {
    if (line.rfind("Read ", 0) == 0) asked += std::stoul(line.substr(5));
  }
  EXPECT_GT(asked, kMaxPageBytes);
  EXPECT_LE(asked, kMaxPageBytes + 1);

  ScriptedInternet announced;
  announced.responses["h/p"] = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxPageBytes + 1) + "\r\n\r\n",
                                "", false, true};
  EXPECT_TRUE(FetchPageBody(announced, "http://h/p") == std::nullopt);
  for (const std::string& line : announced.log) EXPECT_NE(line.rfind("Read", 0), 0u) << line;

  const std::string page(10 << 20, 'p');
  ScriptedInternet large;
  large.responses["h/p"] = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n", page};
  const auto body = FetchPageBody(large, "http://h/p");
  EXPECT_TRUE(body == page) << Shown(body);
}

TEST(PageFetch, AnyHeadUpTo256KbGivesTheStatusLocationAndCharset) {
  std::string longLines;
  for (int i = 0; i < 8; ++i)
    longLines += "Set-Cookie: c" + std::to_string(i) + "=" + std::string(2500, 'v') + "; path=/\r\n";
  ScriptedInternet net;
  net.responses["h/from"] = {"HTTP/1.1 302 Found\r\n" + longLines + "Location: /to\r\n\r\n", ""};
  net.responses["h/to"] = {"HTTP/1.1 200 OK\r\n" + longLines + "Content-Type: text/html; charset=utf-8\r\n\r\n",
                           "\xE4\xB8\xAD"};
  EXPECT_EQ(FetchPageBody(net, "http://h/from"), "\xD6\xD0");  // followed, and read as UTF-8

  std::string tooLong;
  while (tooLong.size() <= 256 * 1024) tooLong += "X-Pad: " + std::string(4000, 'p') + "\r\n";
  ScriptedInternet huge;
  huge.responses["h/p"] = {"HTTP/1.1 200 OK\r\n" + tooLong + "\r\n", "body"};
  EXPECT_EQ(FetchPageBody(huge, "http://h/p"), std::nullopt);
}

TEST(PageFetch, AnExceptionWhileReadingIsAFailedFetch) {
  ScriptedInternet net;
  net.responses["h/p"] = {"HTTP/1.1 200 OK\r\n\r\n", "body"};
  net.throwOnRead = true;
  EXPECT_EQ(FetchPageBody(net, "http://h/p"), std::nullopt);
  EXPECT_EQ(net.log.back(), "Close root");
}

TEST(PageFetch, RedirectTargetsResolveAgainstTheAnsweringAddress) {
  const struct {
    const char* address;
    const char* location;
    const char* expected;
  } cases[] = {
      {"http://h:81/a/b.html?x=1", "http://o/p", "http://o/p"},
      {"http://h:81/a/b.html?x=1", "/root.html", "http://h:81/root.html"},
      {"http://h:81/a/b.html?x=1", "c.html", "http://h:81/a/c.html"},
      {"https://h/a/", "//cdn/x", "https://cdn/x"},
      {"http://h", "list_2.html", "http://h/list_2.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveRedirect(c.address, c.location), c.expected) << c.location;
}

}  // namespace
}  // namespace pictavo::testing
