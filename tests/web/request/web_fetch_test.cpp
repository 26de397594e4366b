// WebFetch and WebFetchBytes against a loopback server that records what arrives on the
// wire. Wine's WinINet adds lines of its own (Host, and whatever else a version adds);
// the assertions look at the engine's lines, not at those.

#include "web/request/web_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_http_server.h"

namespace pictavo {
namespace {

using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::Reply;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kDefaultBlock[] =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// "Name: value\r\n" lines for a reply.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

Reply Ok(const std::string& body, const std::vector<std::string>& headers = {}) {
    return Reply::Status(200, Lines(headers), body);
}

// The request line and header lines of a recorded request head, in order.
std::vector<std::string> HeadLines(const RecordedRequest& request) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = request.raw.find("\r\n", start);
        if (end == std::string::npos || end == start) break;
        lines.push_back(request.raw.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string RequestLine(const RecordedRequest& request) {
    const auto lines = HeadLines(request);
    return lines.empty() ? std::string() : lines.front();
}

// Every value sent under this header name, in order (the name compared without case).
std::vector<std::string> HeaderValues(const RecordedRequest& request, const std::string& name) {
    std::vector<std::string> values;
    const auto lines = HeadLines(request);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos || colon != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < colon; ++k) {
            same = same && std::tolower(static_cast<unsigned char>(lines[i][k])) ==
                               std::tolower(static_cast<unsigned char>(name[k]));
        }
        if (!same) continue;
        std::size_t v = colon + 1;
        while (v < lines[i].size() && lines[i][v] == ' ') ++v;
        values.push_back(lines[i].substr(v));
    }
    return values;
}

// The header lines the engine itself put on the wire, in order: everything except the
// lines Wine's WinINet adds by itself.
std::vector<std::string> EngineLines(const RecordedRequest& request) {
    std::vector<std::string> lines;
    const auto head = HeadLines(request);
    for (std::size_t i = 1; i < head.size(); ++i) {
        const std::string& line = head[i];
        if (line.rfind("Host:", 0) == 0 || line.rfind("User-Agent:", 0) == 0 ||
            line.rfind("Cache-Control:", 0) == 0 || line.rfind("Pragma:", 0) == 0 ||
            line.rfind("Connection:", 0) == 0 || line.rfind("Content-Length:", 0) == 0) {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Origin(const LoopbackHttpServer& server) { return server.Url(""); }

TEST(WebFetchWire, AddressOnlyGetSendsTheDefaultBlockAndAgentEveryTime) {
    LoopbackHttpServer server;
    server.Route("/a/b.html", Ok("hello"));
    const std::string url = server.Url("/a/b.html");

    EXPECT_EQ(WebFetch(url), "hello");
    EXPECT_EQ(WebFetchBytes(url), "hello");  // never answered from the cache

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& r : requests) {
        EXPECT_EQ(RequestLine(r), "GET /a/b.html HTTP/1.1");
        EXPECT_THAT(HeaderValues(r, "User-Agent"), ElementsAre(DefaultUserAgent));
        EXPECT_THAT(HeaderValues(r, "Host"), ElementsAre("127.0.0.1:" + std::to_string(server.Port())));
        EXPECT_THAT(EngineLines(r),
                    ElementsAre("Referer: " + url, "Accept: */*", "Accept-Language: zh-cn",
                                "Content-Type: application/x-www-form-urlencoded"));
        EXPECT_THAT(HeaderValues(r, "Cookie"), IsEmpty());
        EXPECT_EQ(r.body, "");
    }
}

TEST(WebFetchWire, PortQueryAndSchemeOfTheAddressAreRead) {
    LoopbackHttpServer server;
    server.SetFallback([](const RecordedRequest& r) { return Ok("at " + r.target); });
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        std::string url, target;
    };
    const std::vector<Case> cases = {
        {"http://" + hostPort + "/x?y=1", "/x?y=1"},
        // Scheme in capitals; the query is kept as written.
        {"HTTP://" + hostPort + "/X?y=1&Z=2", "/X?y=1&Z=2"},
        // No scheme: an http address.
        {hostPort + "/s", "/s"},
        // No path: the root.
        {"http://" + hostPort, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebFetch(c.url), "at " + c.target);
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(RequestLine(requests.back()), "GET " + c.target + " HTTP/1.1");
    }
}

TEST(WebFetchWire, UserAgentLineBecomesTheAgentAndStaysInTheBlock) {
    LoopbackHttpServer server;
    server.Route("/ua", Ok("ua"));
    const std::string url = server.Url("/ua");
    std::string headers = "User-Agent: Tester";

    EXPECT_EQ(WebFetch(url, {.extraHeaders = &headers}), "ua");

    EXPECT_EQ(headers, "User-Agent: Tester\r\nReferer: " + url + kDefaultBlock);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto agents = HeaderValues(requests[0], "User-Agent");
    EXPECT_THAT(agents, Not(IsEmpty()));
    for (const std::string& agent : agents) EXPECT_EQ(agent, "Tester");
    EXPECT_THAT(HeaderValues(requests[0], "Referer"), ElementsAre(url));
}

TEST(WebFetchWire, ExistingRefererAndAcceptAreNotAddedAgain) {
    LoopbackHttpServer server;
    server.Route("/r", Ok("r"));
    std::string headers = "Referer: x\r\nAccept: text/html";

    WebFetch(server.Url("/r"), {.extraHeaders = &headers});

    EXPECT_EQ(headers,
              "Referer: x\r\nAccept: text/html\r\nAccept-Language: zh-cn\r\n"
              "Content-Type: application/x-www-form-urlencoded");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(HeaderValues(requests[0], "Referer"), ElementsAre("x"));
    EXPECT_THAT(HeaderValues(requests[0], "Accept"), ElementsAre("text/html"));
    EXPECT_THAT(HeaderValues(requests[0], "Accept-Language"), ElementsAre("zh-cn"));
}

TEST(WebFetchWire, PostSendsTheTextAsBodyAndFillsPostBytes) {
    LoopbackHttpServer server;
    server.Route("/form", Ok("posted"));
    Bytes postBytes;

    EXPECT_EQ(WebFetch(server.Url("/form"),
                       {.method = 1, .postText = "a=1&b=2", .postBytes = &postBytes}),
              "posted");

    EXPECT_EQ(postBytes, "a=1&b=2");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(RequestLine(requests[0]), "POST /form HTTP/1.1");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_THAT(HeaderValues(requests[0], "Content-Type"),
                ElementsAre("application/x-www-form-urlencoded"));
}

TEST(WebFetchWire, PostBytesWinOverPostTextAndAnyOtherMethodIsAGetWithBody) {
    LoopbackHttpServer server;
    server.SetFallback([](const RecordedRequest&) { return Ok(""); });
    Bytes postBytes("\x01\x00\x02", 3);
    WebFetch(server.Url("/bin"), {.method = 1, .postText = "ignored", .postBytes = &postBytes});
    WebFetch(server.Url("/get"), {.method = 2, .postText = "k=v"});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(postBytes, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(RequestLine(requests[1]), "GET /get HTTP/1.1");
    EXPECT_EQ(requests[1].body, "k=v");
}

TEST(WebFetchWire, OwnCookiesAreSentAndMergedWithTheReceivedOnes) {
    LoopbackHttpServer server;
    server.Route("/c", Ok("c", {"Set-Cookie: b=3; path=/", "Set-Cookie: c=4; path=/",
                                "Set-Cookie: a=deleted; path=/"}));
    std::string cookies = "a=1; b=2; d=5";
    std::string received;

    WebFetch(server.Url("/c"), {.sendCookies = &cookies, .receivedCookies = &received});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(HeaderValues(requests[0], "Cookie"), ElementsAre("a=1; b=2; d=5"));
    EXPECT_EQ(cookies, "b=3; c=4; d=5");
    EXPECT_EQ(received, "b=3;c=4;a=deleted");
}

TEST(WebFetchWire, ReceivedCookiesKeepTheirSpacesWithoutOwnCookies) {
    LoopbackHttpServer server;
    // Scoped to a path of their own: the platform's jar is shared by every loopback port.
    server.Route("/rc/c", Ok("c", {"Set-Cookie: a=1; path=/rc", "Set-Cookie: c=3",
                                   "Set-Cookie: b=2; path=/rc"}));
    std::string received = "stale";
    WebFetch(server.Url("/rc/c"), {.receivedCookies = &received});
    EXPECT_EQ(received, "a=1; ; b=2");  // "c=3" has no ";" and contributes an empty item
}

// An empty own-cookie variable still switches the platform's cookie handling off: what the
// server sets then is neither stored nor sent back by WinINet. Without it, WinINet keeps
// and returns cookies itself.
TEST(WebFetchWire, PresentOwnCookiesSwitchThePlatformCookieJarOff) {
    LoopbackHttpServer server;
    server.SetFallback([](const RecordedRequest& r) {
        if (r.target == "/jar/own") return Ok("", {"Set-Cookie: own=1; path=/jar"});
        if (r.target == "/jar/platform") return Ok("", {"Set-Cookie: platform=1; path=/jar"});
        return Ok("");
    });
    std::string cookies;
    WebFetch(server.Url("/jar/own"), {.sendCookies = &cookies});
    EXPECT_EQ(cookies, "own=1");
    WebFetch(server.Url("/jar/after-own"));
    WebFetch(server.Url("/jar/platform"));
    WebFetch(server.Url("/jar/after-platform"));
    std::string mine = "mine=1";
    WebFetch(server.Url("/jar/own-again"), {.sendCookies = &mine});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_THAT(HeaderValues(requests[1], "Cookie"), Not(Contains(HasSubstr("own=1"))));
    EXPECT_THAT(HeaderValues(requests[3], "Cookie"), ElementsAre(HasSubstr("platform=1")));
    // With own cookies, only those are sent, not the platform's.
    EXPECT_THAT(HeaderValues(requests[4], "Cookie"), ElementsAre("mine=1"));
}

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
    EXPECT_EQ(WebFetch(server.Url("/from"), {.location = &location, .noRedirect = true}),
              "found body");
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

TEST(WebFetchWire, HeaderBlockOverTheBufferLeavesSpacesButKeepsTheBody) {
    // Several lines: Wine's WinINet cuts a single line at 4 KB.
    const std::string big(2000, 'v');
    LoopbackHttpServer server;
    server.Route("/big", Ok("body survives", {"Set-Cookie: s=1; path=/big", "X-Big-1: " + big,
                                              "X-Big-2: " + big, "X-Big-3: " + big}));
    std::string raw, location, received = "x";

    EXPECT_EQ(WebFetch(server.Url("/big"),
                       {.receivedCookies = &received, .location = &location, .rawHeaders = &raw}),
              "body survives");

    EXPECT_TRUE(raw == std::string(5000, ' ')) << raw.size() << " bytes";
    EXPECT_TRUE(location == raw);
    EXPECT_EQ(received, "");
}

TEST(WebFetchWire, ZeroByteEndsTheTextButNotTheBytes) {
    const std::string body("ab\0cd", 5);
    LoopbackHttpServer server;
    server.Route("/z", Ok(body));
    EXPECT_EQ(WebFetch(server.Url("/z")), "ab");
    EXPECT_EQ(WebFetchBytes(server.Url("/z")), body);
}

TEST(WebFetchWire, LargeBodyArrivesWhole) {
    std::string body;
    for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
    LoopbackHttpServer server;
    server.Route("/large", Ok(body));
    EXPECT_TRUE(WebFetchBytes(server.Url("/large")) == body);
}

// "中文" in UTF-8 and in GBK.
const std::string kUtf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";

TEST(WebFetchWire, Utf8BodiesAreConvertedByMarkerWindowOrHeader) {
    struct Case {
        const char* name;
        std::string marker;  // placed in the body at the 1-based `position`
        std::size_t position;
        std::vector<std::string> headers;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"marker at the start", "<meta charset=utf-8>", 1, {}, true},
        {"marker starting at 499", "utf-8", 499, {}, true},
        {"marker starting at 500", "utf-8", 500, {}, false},
        {"upper-case marker only", "<meta charset=UTF-8>", 1, {}, false},
        {"header names it", "", 1, {"Content-Type: text/html; charset=UTF-8"}, true},
        {"header names another", "", 1, {"Content-Type: text/html; charset=gbk"}, false},
        {"late marker, header names it", "utf-8", 800, {"Content-Type: text/html; Charset=Utf-8"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = std::string(c.position - 1, ' ') + c.marker + "|";
        LoopbackHttpServer server;
        server.Route("/t", Ok(before + kUtf8Chinese, c.headers));
        const std::string expected = before + (c.converted ? kGbkChinese : kUtf8Chinese);
        EXPECT_EQ(WebFetch(server.Url("/t")), expected);
        EXPECT_EQ(WebFetchBytes(server.Url("/t")), expected);
    }
}

TEST(WebFetchWire, UnreachableServerGivesEmptyResults) {
    int port = 0;
    {
        LoopbackHttpServer gone;
        port = gone.Port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gone";
    std::string raw, location, received = "x";
    EXPECT_EQ(WebFetch(url, {.receivedCookies = &received, .location = &location, .rawHeaders = &raw}), "");
    EXPECT_EQ(WebFetchBytes(url), "");
    // No response: whatever the platform leaves in the header buffer (Windows: the spaces
    // it was filled with; Wine: an empty line) holds no status line, and location gets it.
    EXPECT_THAT(raw, Not(HasSubstr("HTTP/")));
    EXPECT_TRUE(location == raw);
    EXPECT_EQ(received, "");
}

TEST(WebFetchWire, GbkBytesInTheAddressAndCookiesGoOutAsTheyAre) {
    LoopbackHttpServer server;
    server.SetFallback([](const RecordedRequest&) { return Ok("x"); });
    const std::string url = server.Url("/p/\xD6\xD0\xCE\xC4.html");  // "中文" in GBK
    std::string cookies = "n=\xD6\xD0";

    WebFetch(url, {.sendCookies = &cookies});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(RequestLine(requests[0]), "GET /p/\xD6\xD0\xCE\xC4.html HTTP/1.1");
    EXPECT_THAT(HeaderValues(requests[0], "Referer"), ElementsAre(url));
    EXPECT_THAT(HeaderValues(requests[0], "Cookie"), ElementsAre("n=\xD6\xD0"));
}

TEST(WebFetchWire, CallsOnSeveralThreadsKeepTheirOwnResults) {
    LoopbackHttpServer server;
    server.SetFallback([](const RecordedRequest& r) { return Ok("body of " + r.target); });
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                results[t].push_back(WebFetch(server.Url("/t" + std::to_string(t) + "/" + std::to_string(i))));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < results.size(); ++t) {
        ASSERT_EQ(results[t].size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(results[t][i], "body of /t" + std::to_string(t) + "/" + std::to_string(i));
        }
    }
}

TEST(WebFetchPage, AnAddressRedirectingToItselfIsAskedABoundedNumberOfTimes) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    // Gives up by itself after a while, so that a client that follows for ever still ends.
    std::atomic<int> asked{0};
    server.SetFallback([&](const RecordedRequest&) {
        return ++asked <= 50 ? Reply::Status(302, "Location: /self\r\n") : Ok("looped");
    });
    EXPECT_EQ(WebFetchPage(server.Url("/self")), std::nullopt);
    EXPECT_EQ(server.RequestsFor("/self").size(), static_cast<std::size_t>(kMaxPageRedirects + 1));
}

TEST(WebFetchPage, ErrorsAndSilenceFailAndAnEmptyPageDoesNot) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    server.Route("/empty", Ok(""));
    server.Route("/moved", Reply::Status(301, "Location: /empty\r\n"));
    server.Route("/broken", Reply::Status(500, "", "oops"));
    EXPECT_EQ(WebFetchPage(server.Url("/empty")), std::string());
    EXPECT_EQ(WebFetchPage(server.Url("/moved")), std::string());
    EXPECT_EQ(WebFetchPage(server.Url("/missing")), std::nullopt);
    EXPECT_EQ(WebFetchPageBytes(server.Url("/broken")), std::nullopt);
    int port = 0;
    {
        LoopbackHttpServer gone;
        port = gone.Port();
    }
    EXPECT_EQ(WebFetchPage("http://127.0.0.1:" + std::to_string(port) + "/gone"), std::nullopt);
}

// A server that accepts and never answers, or sends part of a body and falls silent, ends
// the fetch as failed once the limit the caller set has passed (the program's is 30 s);
// the next fetch is not held up by it.
TEST(WebFetchPage, ASilentServerFailsOnceTheTimeLimitHasPassed) {
    using namespace std::chrono_literals;
    const WebTimeLimits limits{.connect = 2s, .send = 2s, .receive = 300ms};
    LoopbackHttpServer server;
    ASSERT_TRUE(server.Listening());
    server.Route("/silent", Reply::Stall());
    server.Route("/falls-silent", Reply::File(std::string(5000, 'p')).HoldAfter(1000));
    server.Route("/page", Ok("page"));

    EXPECT_EQ(WebFetchPage(server.Url("/silent"), limits), std::nullopt);
    EXPECT_EQ(WebFetchPageBytes(server.Url("/silent"), limits), std::nullopt);
    EXPECT_EQ(WebFetchPageBytes(server.Url("/falls-silent"), limits), std::nullopt);
    // The general engine gives what arrived before the silence: nothing here.
    EXPECT_EQ(WebFetch(server.Url("/silent"), {.timeLimits = limits}), "");
    EXPECT_EQ(WebFetchPage(server.Url("/page"), limits), "page");
    EXPECT_EQ(server.RequestsFor("/silent").size(), 3u);
}

// Wine's WinINet ends a chunked body cut before its last chunk as it ends a whole one (the
// read succeeds with 0 bytes); a platform that notices reports a failed read, which the
// scripted engine tests cover.
TEST(WebFetchPage, ABodyShorterThanAnnouncedIsAFailedFetch) {
    const std::string page(5000, 'p');
    struct Case {
        const char* name;
        std::string head, body;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"announced", "Content-Length: 5000\r\n", page, true},
        {"cut short of its length", "Content-Length: 5000\r\n", page.substr(0, 2000), false},
        {"chunked", "Transfer-Encoding: chunked\r\n", "1388\r\n" + page + "\r\n0\r\n\r\n", true},
        // Chunked framing decides the end when a Content-Length comes along, as browsers take it.
        {"chunked with a length too", "Content-Length: 9000\r\nTransfer-Encoding: chunked\r\n",
         "1388\r\n" + page + "\r\n0\r\n\r\n", true},
        {"ending when the server closes", "", page, true},
    };
    LoopbackHttpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("/cut", Reply::Raw("HTTP/1.1 200 OK\r\n" + c.head + "Connection: close\r\n\r\n" + c.body));
        const auto text = WebFetchPage(server.Url("/cut"));
        const auto bytes = WebFetchPageBytes(server.Url("/cut"));
        if (c.whole) {
            EXPECT_TRUE(text == page && bytes == page) << (text ? text->size() : 0);
        } else {
            EXPECT_FALSE(text.has_value()) << text->size() << " bytes";
            EXPECT_FALSE(bytes.has_value()) << bytes->size() << " bytes";
        }
    }
}

// Long cookie lines make a 20 KB head, far past the first header buffer: the status, the
// redirect and the charset named at its end are still read.
TEST(WebFetchPage, ALongHeadStillGivesStatusRedirectAndCharset) {
    std::string cookies;
    for (int i = 0; i < 8; ++i) cookies += "Set-Cookie: c" + std::to_string(i) + "=" + std::string(2500, 'v') + "; path=/head\r\n";
    LoopbackHttpServer server;
    server.Route("/head/from", Reply::Status(302, cookies + "Location: /head/to\r\n"));
    server.Route("/head/to", Ok(kUtf8Chinese, {cookies + "Content-Type: text/html; charset=utf-8"}));
    EXPECT_EQ(WebFetchPage(server.Url("/head/from")), kGbkChinese);
    EXPECT_EQ(WebFetchPageBytes(server.Url("/head/to")), kGbkChinese);
}

}  // namespace
}  // namespace pictavo
