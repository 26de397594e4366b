// WebFetch and WebFetchBytes against a loopback server that records what arrives on the
// wire. Wine's WinINet adds lines of its own (Host, and whatever else a version adds);
// the assertions look at the engine's lines, not at those.

#include "web/request/web_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/web/request/crafted_response_server.h"

namespace pictavo {
namespace {

using test::CraftedResponseServer;
using test::CraftResponse;
using test::ReceivedRequest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kDefaultBlock[] =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

std::string Ok(const std::string& body, const std::vector<std::string>& headers = {}) {
    return CraftResponse("HTTP/1.1 200 OK", headers, body);
}

CraftedResponseServer::Responder Always(std::string response) {
    return [response](const ReceivedRequest&) { return response; };
}

// The header lines the engine itself put on the wire, in order: everything except the
// lines Wine's WinINet adds by itself.
std::vector<std::string> EngineLines(const ReceivedRequest& request) {
    std::vector<std::string> lines;
    for (const std::string& line : request.headerLines) {
        if (line.rfind("Host:", 0) == 0 || line.rfind("User-Agent:", 0) == 0 ||
            line.rfind("Cache-Control:", 0) == 0 || line.rfind("Pragma:", 0) == 0 ||
            line.rfind("Connection:", 0) == 0 || line.rfind("Content-Length:", 0) == 0) {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(WebFetchWire, AddressOnlyGetSendsTheDefaultBlockAndAgentEveryTime) {
    CraftedResponseServer server(Always(Ok("hello")));
    const std::string url = server.Origin() + "/a/b.html";

    EXPECT_EQ(WebFetch(url), "hello");
    EXPECT_EQ(WebFetchBytes(url), "hello");  // never answered from the cache

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const ReceivedRequest& r : requests) {
        EXPECT_EQ(r.requestLine, "GET /a/b.html HTTP/1.1");
        EXPECT_THAT(r.HeaderValues("User-Agent"), ElementsAre(DefaultUserAgent));
        EXPECT_THAT(r.HeaderValues("Host"), ElementsAre("127.0.0.1:" + std::to_string(server.Port())));
        EXPECT_THAT(EngineLines(r),
                    ElementsAre("Referer: " + url, "Accept: */*", "Accept-Language: zh-cn",
                                "Content-Type: application/x-www-form-urlencoded"));
        EXPECT_THAT(r.HeaderValues("Cookie"), IsEmpty());
        EXPECT_EQ(r.body, "");
    }
}

TEST(WebFetchWire, PortAndQueryOfTheAddressReachTheServer) {
    CraftedResponseServer server(Always(Ok("q")));
    // Upper-case scheme and host: the host is looked up lower-cased, the query kept as written.
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/x?y=1&Z=2";
    EXPECT_EQ(WebFetch(url), "q");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /x?y=1&Z=2 HTTP/1.1");
}

TEST(WebFetchWire, AddressWithoutSchemeIsHttp) {
    CraftedResponseServer server(Always(Ok("plain")));
    EXPECT_EQ(WebFetch("127.0.0.1:" + std::to_string(server.Port()) + "/s"), "plain");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/s");
}

TEST(WebFetchWire, UserAgentLineBecomesTheAgentAndStaysInTheBlock) {
    CraftedResponseServer server(Always(Ok("ua")));
    const std::string url = server.Origin() + "/ua";
    std::string headers = "User-Agent: Tester";

    EXPECT_EQ(WebFetch(url, {.extraHeaders = &headers}), "ua");

    EXPECT_EQ(headers, "User-Agent: Tester\r\nReferer: " + url + kDefaultBlock);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].HeaderValues("User-Agent"), Not(IsEmpty()));
    for (const std::string& agent : requests[0].HeaderValues("User-Agent")) {
        EXPECT_EQ(agent, "Tester");
    }
    EXPECT_THAT(requests[0].HeaderValues("Referer"), ElementsAre(url));
}

TEST(WebFetchWire, ExistingRefererAndAcceptAreNotAddedAgain) {
    CraftedResponseServer server(Always(Ok("r")));
    std::string headers = "Referer: x\r\nAccept: text/html";

    WebFetch(server.Origin() + "/r", {.extraHeaders = &headers});

    EXPECT_EQ(headers,
              "Referer: x\r\nAccept: text/html\r\nAccept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].HeaderValues("Referer"), ElementsAre("x"));
    EXPECT_THAT(requests[0].HeaderValues("Accept"), ElementsAre("text/html"));
    EXPECT_THAT(requests[0].HeaderValues("Accept-Language"), ElementsAre("zh-cn"));
}

TEST(WebFetchWire, PostSendsTheTextAsBodyAndFillsPostBytes) {
    CraftedResponseServer server(Always(Ok("posted")));
    Bytes postBytes;

    EXPECT_EQ(WebFetch(server.Origin() + "/form",
                       {.method = 1, .postText = "a=1&b=2", .postBytes = &postBytes}),
              "posted");

    EXPECT_EQ(postBytes, "a=1&b=2");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /form HTTP/1.1");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_THAT(requests[0].HeaderValues("Content-Type"),
                ElementsAre("application/x-www-form-urlencoded"));
}

TEST(WebFetchWire, PostBytesWinOverPostTextAndAnyOtherMethodIsAGetWithBody) {
    CraftedResponseServer server(Always(Ok("")));
    Bytes postBytes("\x01\x00\x02", 3);
    WebFetch(server.Origin() + "/bin", {.method = 1, .postText = "ignored", .postBytes = &postBytes});
    WebFetch(server.Origin() + "/get", {.method = 2, .postText = "k=v"});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(requests[1].requestLine, "GET /get HTTP/1.1");
    EXPECT_EQ(requests[1].body, "k=v");
}

TEST(WebFetchWire, OwnCookiesAreSentAndMergedWithTheReceivedOnes) {
    CraftedResponseServer server(Always(Ok(
        "c", {"Set-Cookie: b=3; path=/", "Set-Cookie: c=4; path=/", "Set-Cookie: a=deleted; path=/"})));
    std::string cookies = "a=1; b=2; d=5";
    std::string received;

    WebFetch(server.Origin() + "/c", {.sendCookies = &cookies, .receivedCookies = &received});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].HeaderValues("Cookie"), ElementsAre("a=1; b=2; d=5"));
    EXPECT_EQ(cookies, "b=3; c=4; d=5");
    EXPECT_EQ(received, "b=3;c=4;a=deleted");
}

TEST(WebFetchWire, ReceivedCookiesKeepTheirSpacesWithoutOwnCookies) {
    CraftedResponseServer server(Always(Ok(
        "c", {"Set-Cookie: a=1; path=/rc", "Set-Cookie: c=3", "Set-Cookie: b=2; path=/rc"})));
    std::string received = "stale";
    WebFetch(server.Origin() + "/rc/c", {.receivedCookies = &received});
    EXPECT_EQ(received, "a=1; ; b=2");  // "c=3" has no ";" and contributes an empty item
}

// An empty own-cookie variable still switches the platform's cookie handling off: what the
// server sets then is neither stored nor sent back by WinINet. Without it, WinINet keeps
// and returns cookies itself. (The platform's jar is shared by every loopback port, so
// these cookies are kept to a path of their own.)
TEST(WebFetchWire, PresentOwnCookiesSwitchThePlatformCookieJarOff) {
    CraftedResponseServer server([](const ReceivedRequest& r) {
        if (r.target == "/jar/own") return Ok("", {"Set-Cookie: own=1; path=/jar"});
        if (r.target == "/jar/platform") return Ok("", {"Set-Cookie: platform=1; path=/jar"});
        return Ok("");
    });
    std::string cookies;
    WebFetch(server.Origin() + "/jar/own", {.sendCookies = &cookies});
    EXPECT_EQ(cookies, "own=1");
    WebFetch(server.Origin() + "/jar/after-own");
    WebFetch(server.Origin() + "/jar/platform");
    WebFetch(server.Origin() + "/jar/after-platform");
    std::string mine = "mine=1";
    WebFetch(server.Origin() + "/jar/own-again", {.sendCookies = &mine});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_THAT(requests[1].HeaderValues("Cookie"), Not(Contains(HasSubstr("own=1"))));
    EXPECT_THAT(requests[3].HeaderValues("Cookie"), ElementsAre(HasSubstr("platform=1")));
    // With own cookies, only those are sent, not the platform's.
    EXPECT_THAT(requests[4].HeaderValues("Cookie"), ElementsAre("mine=1"));
}

TEST(WebFetchWire, LocationComesFromLocationLinesOrIsTheHeaderText) {
    CraftedResponseServer server([](const ReceivedRequest& r) {
        if (r.target == "/content") return Ok("x", {"Content-Location: /x"});
        return Ok("plain", {"X-Note: none"});
    });
    std::string location, raw;
    WebFetch(server.Origin() + "/content", {.location = &location});
    EXPECT_EQ(location, "/x");

    location.clear();
    WebFetch(server.Origin() + "/plain", {.location = &location, .rawHeaders = &raw});
    EXPECT_THAT(raw, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(raw, HasSubstr("X-Note: none"));
    EXPECT_EQ(location, raw);

    location = "kept";
    WebFetch(server.Origin() + "/plain", {.location = &location});
    EXPECT_EQ(location, "kept");
}

TEST(WebFetchWire, PermanentRedirectWithNoRedirectIsFollowedByTheEngine) {
    CraftedResponseServer target(
        [](const ReceivedRequest& r) { return Ok("moved here: " + r.target); });
    // The Location value is taken as the new origin; the old path and query follow it.
    CraftedResponseServer redirecting([&](const ReceivedRequest&) {
        return CraftResponse("HTTP/1.1 301 Moved Permanently",
                             {"Location: " + target.Origin() + "/other"}, "old body");
    });
    const std::string first = redirecting.Origin() + "/p/q?r";
    const std::string followUp = target.Origin() + "/other/p/q?r";
    std::string headers, location;

    EXPECT_EQ(WebFetch(first, {.extraHeaders = &headers, .location = &location, .noRedirect = true}),
              "moved here: /other/p/q?r");
    // Without the caller's header variable the follow-up completes a fresh block.
    EXPECT_EQ(WebFetch(first, {.noRedirect = true}), "moved here: /other/p/q?r");

    ASSERT_EQ(redirecting.Requests().size(), 2u);
    const auto followed = target.Requests();
    ASSERT_EQ(followed.size(), 2u);
    // The caller's block, completed by the first request, is sent again as it is.
    EXPECT_THAT(followed[0].HeaderValues("Referer"), ElementsAre(first));
    EXPECT_EQ(headers, "Referer: " + first + kDefaultBlock);
    EXPECT_THAT(followed[1].HeaderValues("Referer"), ElementsAre(followUp));
    // The follow-up's answer has no Location line: location holds its header text.
    EXPECT_THAT(location, ::testing::StartsWith("HTTP/1.1 200 OK\r\n"));
}

TEST(WebFetchWire, OtherRedirectsWithNoRedirectAreReturnedAsTheyAre) {
    CraftedResponseServer server([](const ReceivedRequest& r) {
        if (r.target == "/from") return CraftResponse("HTTP/1.1 302 Found", {"Location: /to"}, "found body");
        return Ok("to body");
    });
    std::string location;
    EXPECT_EQ(WebFetch(server.Origin() + "/from", {.location = &location, .noRedirect = true}),
              "found body");
    EXPECT_EQ(location, "/to");
    ASSERT_EQ(server.Requests().size(), 1u);

    // Without noRedirect the platform follows the same answer itself.
    EXPECT_EQ(WebFetch(server.Origin() + "/from"), "to body");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/to");
}

TEST(WebFetchWire, TwoAddressesAnsweringPermanentRedirectToEachOtherEnd) {
    std::atomic<int> served{0};
    std::string otherOrigin;
    CraftedResponseServer b([&](const ReceivedRequest&) {
        return CraftResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + otherOrigin},
                             "b answer " + std::to_string(++served));
    });
    CraftedResponseServer a([&](const ReceivedRequest&) {
        return CraftResponse("HTTP/1.1 301 Moved Permanently", {"Location: " + b.Origin()},
                             "a answer " + std::to_string(++served));
    });
    otherOrigin = a.Origin();
    std::string location;

    const std::string body = WebFetch(a.Origin() + "/loop", {.location = &location, .noRedirect = true});

    // The first request and kMaxPermanentRedirects follow-ups; the last answer is returned.
    const int total = 1 + kMaxPermanentRedirects;
    EXPECT_EQ(served.load(), total);
    EXPECT_EQ(a.Requests().size() + b.Requests().size(), static_cast<std::size_t>(total));
    EXPECT_EQ(body, (total % 2 == 1 ? "a answer " : "b answer ") + std::to_string(total));
    EXPECT_EQ(location, total % 2 == 1 ? b.Origin() : a.Origin());
}

TEST(WebFetchWire, HeaderBlockOverTheBufferLeavesSpacesButKeepsTheBody) {
    // Several lines: Wine's WinINet cuts a single line at 4 KB.
    const std::string big(2000, 'v');
    CraftedResponseServer server(Always(Ok(
        "body survives", {"Set-Cookie: s=1; path=/big", "X-Big-1: " + big, "X-Big-2: " + big, "X-Big-3: " + big})));
    std::string raw, location, received = "x";

    EXPECT_EQ(WebFetch(server.Origin() + "/big",
                       {.receivedCookies = &received, .location = &location, .rawHeaders = &raw}),
              "body survives");

    EXPECT_TRUE(raw == std::string(5000, ' ')) << raw.size() << " bytes";
    EXPECT_TRUE(location == raw);
    EXPECT_EQ(received, "");
}

TEST(WebFetchWire, ZeroByteEndsTheTextButNotTheBytes) {
    const std::string body("ab\0cd", 5);
    CraftedResponseServer server(Always(Ok(body)));
    EXPECT_EQ(WebFetch(server.Origin() + "/z"), "ab");
    EXPECT_EQ(WebFetchBytes(server.Origin() + "/z"), body);
}

TEST(WebFetchWire, LargeBodyArrivesWhole) {
    std::string body;
    for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
    CraftedResponseServer server(Always(Ok(body)));
    EXPECT_EQ(WebFetchBytes(server.Origin() + "/large"), body);
}

// "中文" in UTF-8 and in GBK.
const std::string kUtf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";

struct CharsetCase {
    const char* name;
    std::string marker;             // put into the body at 1-based position `position`
    std::size_t position;
    std::vector<std::string> headers;
    bool converted;
};

TEST(WebFetchWire, Utf8BodiesAreConvertedByMarkerWindowOrHeader) {
    const std::vector<CharsetCase> cases = {
        {"marker at the start", "<meta charset=utf-8>", 1, {}, true},
        {"marker starting at 499", "utf-8", 499, {}, true},
        {"marker starting at 500", "utf-8", 500, {}, false},
        {"upper-case marker only", "<meta charset=UTF-8>", 1, {}, false},
        {"header names it", "", 1, {"Content-Type: text/html; charset=UTF-8"}, true},
        {"header names another", "", 1, {"Content-Type: text/html; charset=gbk"}, false},
        {"late marker, header names it", "utf-8", 800, {"Content-Type: text/html; Charset=Utf-8"}, true},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body(c.position - 1, ' ');
        body += c.marker + "|" + kUtf8Chinese;
        CraftedResponseServer server(Always(Ok(body, c.headers)));
        std::string expected(c.position - 1, ' ');
        expected += c.marker + "|" + (c.converted ? kGbkChinese : kUtf8Chinese);
        EXPECT_EQ(WebFetch(server.Origin() + "/t"), expected);
        EXPECT_EQ(WebFetchBytes(server.Origin() + "/t"), expected);
    }
}

TEST(WebFetchWire, UnreachableServerGivesEmptyResults) {
    const std::string url = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/gone";
    std::string raw, location, received = "x";
    EXPECT_EQ(WebFetch(url, {.receivedCookies = &received, .location = &location, .rawHeaders = &raw}), "");
    EXPECT_EQ(WebFetchBytes(url), "");
    // No response: whatever the platform leaves in the header buffer (Windows: the spaces
    // it was filled with; Wine: an empty line) holds no status line, and location gets it.
    EXPECT_THAT(raw, Not(HasSubstr("HTTP/")));
    EXPECT_TRUE(location == raw);
    EXPECT_EQ(received, "");
}

}  // namespace
}  // namespace pictavo
