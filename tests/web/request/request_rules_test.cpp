// The request engine's rules that need no network: flags, the agent, the request header
// block, the reading of response headers, the permanent-redirect test and the UTF-8 rule.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web/request/body_charset.h"
#include "web/request/default_user_agent.h"
#include "web/request/request_flags.h"
#include "web/request/request_headers.h"
#include "web/request/response_headers.h"

namespace pictavo {
namespace {

TEST(RequestFlags, FollowTheSchemeOwnCookiesAndRedirectSwitch) {
  struct Case {
    const char* url;
    bool ownCookies, noRedirect;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"http://host/a/b.html", false, false, 0x80004010},
      {"https://host", false, false, 0x80800010},
      {"HTTPS://HOST/x", false, false, 0x80800010},
      {"host/x", false, false, 0x80004010},
      {"http://h", true, false, 0x80084010},
      {"http://h", false, true, 0x80204010},
      {"https://h", true, true, 0x80A80010},
      {"http", false, false, 0x80004010},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestFlags(c.url, c.ownCookies, c.noRedirect), c.flags)
        << c.url << " cookies=" << c.ownCookies << " noRedirect=" << c.noRedirect;
  }
}

TEST(AgentFor, IsTheDefaultOrTheValueOfTheUserAgentLine) {
  struct Case {
    std::string headers, agent;
  };
  const std::vector<Case> cases = {
      {"", DefaultUserAgent},
      {"Accept: text/html", DefaultUserAgent},
      {"User-Agent: Tester", "Tester"},
      {"User-Agent:  Tester \r\nAccept: x", "Tester"},
      // The line is the last one: its value, not the text of the lines before it.
      {"Accept: x\r\nUser-Agent: Tester", "Tester"},
      {"Accept: x\r\nuser-agent: low\r\nReferer: y", "low"},
  };
  for (const Case& c : cases) EXPECT_EQ(AgentFor(c.headers), c.agent) << c.headers;
}

TEST(CompleteRequestHeaders, AppendsTheMissingDefaultLinesInOrder) {
  const std::string url = "http://host/a/b.html";
  const std::string defaults =
      "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
  struct Case {
    std::string headers;
    std::optional<std::string> cookies;
    std::string completed;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, "Referer: " + url + defaults},
      {"User-Agent: Tester", std::nullopt, "User-Agent: Tester\r\nReferer: " + url + defaults},
      {"Referer: x\r\nAccept: text/html", std::nullopt,
       "Referer: x\r\nAccept: text/html\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded"},
      // "Accept-Language:" is not "Accept:"; the searches are case-sensitive.
      {"Accept-Language: en\r\nContent-Type: text/plain\r\nreferer: r", std::nullopt,
       "Accept-Language: en\r\nContent-Type: text/plain\r\nreferer: r\r\nReferer: " + url + "\r\nAccept: */*"},
      {"", "", "Referer: " + url + defaults},
      {"", "a=1; b=2", "Referer: " + url + defaults + "\r\nCookie: a=1; b=2"},
      // Own cookies are added even when a Cookie line is there.
      {"Cookie: z=9", "a=1", "Cookie: z=9\r\nReferer: " + url + defaults + "\r\nCookie: a=1"},
  };
  for (const Case& c : cases) {
    std::string headers = c.headers;
    CompleteRequestHeaders(headers, url, c.cookies ? &*c.cookies : nullptr);
    EXPECT_EQ(headers, c.completed) << c.headers;
  }
}

TEST(CompleteRequestHeaders, ASecondPassAddsOnlyAnotherCookieLine) {
  const std::string cookies = "a=1";
  std::string headers;
  CompleteRequestHeaders(headers, "http://h/", &cookies);
  const std::string once = headers;
  CompleteRequestHeaders(headers, "http://other/", &cookies);
  EXPECT_EQ(headers, once + "\r\nCookie: a=1");
}

TEST(ReadResponseHeaders, TakesLocationAndCookiesAndMergesOwnCookies) {
  const std::string status = "HTTP/1.1 200 OK\r\n";
  struct Case {
    const char* name;
    std::string raw;
    std::string location;                // before
    std::optional<std::string> cookies;  // own cookies before, when present
    std::string locationAfter, received;
    std::optional<std::string> cookiesAfter;
  };
  const std::vector<Case> cases = {
      {"two cookies", status + "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n\r\n", "", std::nullopt, "<raw>",
       "a=1; b=2", std::nullopt},
      {"cookie without ';'", status + "Set-Cookie: a=1; path=/\r\nSet-Cookie: c=3\r\nSet-Cookie: b=2; path=/\r\n\r\n",
       "", std::nullopt, "<raw>", "a=1; ; b=2", std::nullopt},
      {"cookie value trimmed", status + "Set-Cookie:  a=1 ; path=/\r\n\r\n", "", std::nullopt, "<raw>", "a=1",
       std::nullopt},
      {"no cookies", status + "X: y\r\n\r\n", "", std::nullopt, "<raw>", "", std::nullopt},
      {"content location", status + "Content-Location: /x\r\n\r\n", "", std::nullopt, "/x", "", std::nullopt},
      {"later location wins", status + "Location: http://a/b\r\nContent-Location: /c\r\n\r\n", "", std::nullopt, "/c",
       "", std::nullopt},
      {"location kept without a line", status + "\r\n", "kept", std::nullopt, "kept", "", std::nullopt},
      {"merged into own cookies", status + "Set-Cookie: b=3; path=/\r\nSet-Cookie: c=4; path=/\r\n\r\n", "", "a=1; b=2",
       "<raw>", "b=3;c=4", "b=3; c=4; a=1"},
      {"deleted cookie leaves", status + "Set-Cookie: b=deleted; path=/\r\n\r\n", "", "a=1; b=2", "<raw>", "b=deleted",
       "a=1"},
      {"own cookies present but empty", status + "\r\n", "", "", "<raw>", "", ""},
      {"no header block", std::string(5000, ' '), "", "a=1", "<raw>", "", "a=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string location = c.location;
    std::string received = "stale";
    std::optional<std::string> cookies = c.cookies;
    ReadResponseHeaders(c.raw, location, received, cookies ? &*cookies : nullptr);
    EXPECT_TRUE(location == (c.locationAfter == "<raw>" ? c.raw : c.locationAfter)) << location;
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(cookies, c.cookiesAfter);
  }
}

TEST(IsPermanentRedirect, OnlyForA301MovedStatusLine) {
  struct Case {
    std::string raw;
    bool permanent;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 301 Moved Permanently\r\nLocation: http://x\r\n\r\n", true},
      {"HTTP/1.1 302 Found\r\nLocation: http://x\r\n\r\n", false},
      {"HTTP/1.1 307 Temporary Redirect\r\nX: Moved\r\n\r\n", false},
      {"HTTP/1.0 301 Moved Permanently\r\n\r\n", false},
      {"HTTP/1.1 301 Permanent\r\nX: Moved\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nX-Note: 301 Moved\r\n\r\n", false},
      {std::string(5000, ' '), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPermanentRedirect(c.raw), c.permanent) << c.raw;
}

TEST(BodyIsUtf8, MarkerInTheFirst499BytesOrInTheHeaders) {
  const std::string plain = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  struct Case {
    const char* name;
    std::string body, raw;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"meta at the start", "<meta charset=utf-8>", plain, true},
      {"starts at 499", std::string(498, ' ') + "utf-8", plain, true},
      {"starts at 500", std::string(499, ' ') + "utf-8", plain, false},
      {"only the first occurrence counts", std::string(600, ' ') + "utf-8 utf-8", plain, false},
      {"upper case in the body", "<meta charset=UTF-8>", plain, false},
      // A byte search: a UTF-8 character before the marker does not hide it.
      {"after a UTF-8 character", "\xE4\xB8\xADutf-8", plain, true},
      {"after a zero byte", std::string("a\0utf-8", 7), plain, true},
      {"header in any case", "x", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n", true},
      {"nothing", "", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyIsUtf8(c.body, c.raw), c.utf8) << c.name;
}

}  // namespace
}  // namespace pictavo
