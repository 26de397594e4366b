// The engine's WinINet calls, observed through a scripted stand-in for WinINet: what a
// loopback server cannot show (TLS requests, proxy access, the order of closing, the
// failures of the open calls).

#include "web/request/fetch_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace pictavo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The handles are just small distinct numbers that are compared and never dereferenced. They must
// not be 0, which would read as a failed open.
HINTERNET FakeHandle(std::uintptr_t n) { return reinterpret_cast<HINTERNET>(n); }
const HINTERNET kRoot = FakeHandle(1);
const HINTERNET kConnection = FakeHandle(2);
const HINTERNET kRequest = FakeHandle(3);

// The quotes keep a null pointer apart from an empty string in the log: null is written as null,
// "" as a pair of quotes.
std::string Text(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

// Fixed width, so flags compare as text: 0x10 becomes "0x00000010".
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// Tests fill this with brace lists by position, so the order of the fields matters: {head, "",
// false, true} is an endless body. A default one has no head and an empty body.
struct ScriptedResponse {
    std::optional<std::string> rawHeaders;  // absent: every header query fails
    std::string body;
    bool readFailsAtEnd = false;  // the connection breaks after the body: the read fails
    bool endless = false;         // the body never ends
};

// The value of a "Name: value" line of a scripted head; absent when there is none.
std::optional<std::string> HeadValue(const std::string& head, const std::string& name) {
    // The leading CR LF ties the name to the start of a line and keeps the status line out. The
    // match needs the exact case and one space after the colon.
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return std::nullopt;
    // Skips CR LF, the name, the colon and the space, which is 4 characters plus the name. If no
    // CR LF follows, the value runs to the end of the head.
    const std::size_t start = at + 4 + name.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

// Logs every call as one line of text and answers from a script keyed by server and
// object ("host/path?query").
class ScriptedInternet final : public InternetApi {
public:
    // A call set to fail is still logged before it returns null, so a test sees that it was tried.
    bool failOpen = false, failConnect = false, failOpenRequest = false, throwOnRead = false;
    std::map<std::string, ScriptedResponse> responses;
    std::vector<std::string> log;

    HINTERNET Open(const char* agent, DWORD accessType, const char* proxyList,
                   const char* bypassList, DWORD flags) override {
        log.push_back("Open " + Text(agent) + " " + std::to_string(accessType) + " " +
                      Text(proxyList) + " " + Text(bypassList) + " " + std::to_string(flags));
        return failOpen ? nullptr : kRoot;
    }
    HINTERNET Connect(HINTERNET root, const char* server, INTERNET_PORT port, const char* user,
                      const char* password, DWORD service, DWORD flags, DWORD_PTR context) override {
        // A handle other than the one Open returned is logged as "?", so mixed-up handles break
        // the expected text.
        log.push_back("Connect " + std::string(root == kRoot ? "root " : "? ") + Text(server) + " " +
                      std::to_string(port) + " " + Text(user) + " " + Text(password) + " " +
                      std::to_string(service) + " " + std::to_string(flags) + " " +
                      std::to_string(context));
        // Kept for OpenRequest, which needs the server to form the key of the response.
        server_ = server ? server : "";
        return failConnect ? nullptr : kConnection;
    }
    HINTERNET OpenRequest(HINTERNET connection, const char* verb, const char* object,
                          const char* version, const char* referrer, const char** acceptTypes,
                          DWORD flags, DWORD_PTR context) override {
        log.push_back("OpenRequest " + std::string(connection == kConnection ? "connection " : "? ") +
                      Text(verb) + " " + Text(object) + " " + Text(version) + " " + Text(referrer) +
                      " " + (acceptTypes ? "types" : "null") + " " + Hex(flags) + " " +
                      std::to_string(context));
        // Chooses the response that later reads and queries answer from. Only one request is
        // current at a time, so a redirect's follow-up simply replaces the request before it.
        current_ = server_ + (object ? object : "");
        // Without this reset a follow-up request would start reading at the offset where the last
        // one stopped.
        delivered_ = 0;
        return failOpenRequest ? nullptr : kRequest;
    }
    BOOL SendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body,
                     DWORD bodyLength) override {
        // Headers and body are taken by their given lengths, not up to a terminating zero, so a
        // wrong length shows in the log.
        log.push_back("Send " + std::string(request == kRequest ? "request " : "? ") +
                      std::string(headers, headersLength) + " | " +
                      std::string(static_cast<const char*>(body), bodyLength));
        return TRUE;
    }
    BOOL ReadFile(HINTERNET, void* buffer, DWORD bytesToRead, DWORD* bytesRead) override {
        // An unscripted key inserts a default response: the reads give 0 bytes and the header
        // queries fail.
        const ScriptedResponse& response = responses[current_];
        // Thrown before the output values are set or the read is logged, as if memory ran out
        // inside the call.
        if (throwOnRead) throw std::bad_alloc();
        std::size_t n = 0;
        if (response.endless) {
            n = bytesToRead;
            std::memset(buffer, 'e', n);
        } else {
            // Gives at most what is left: a body of 1500 read in blocks of 1024 yields 1024, 476
            // and then 0.
            n = std::min<std::size_t>(bytesToRead, response.body.size() - delivered_);
            std::memcpy(buffer, response.body.data() + delivered_, n);
        }
        delivered_ += n;
        *bytesRead = static_cast<DWORD>(n);
        log.push_back("Read " + std::to_string(bytesToRead) + " -> " + std::to_string(n));
        // The break comes only after the whole body has been handed out, so the return value alone
        // tells it from a normal end.
        if (n == 0 && response.readFailsAtEnd) {
            SetLastError(ERROR_INTERNET_CONNECTION_RESET);
            return FALSE;
        }
        return TRUE;
    }
    // The raw block as WinINet gives it (ERROR_INSUFFICIENT_BUFFER and the length it needs
    // when it does not fit), the numeric status code, and the Content-Length line.
    BOOL QueryInfo(HINTERNET, DWORD infoLevel, void* buffer, DWORD* bufferLength,
                   DWORD* index) override {
        const char* bytes = static_cast<const char*>(buffer);
        // Looks at the caller's buffer before an answer overwrites it. The whole length passed in
        // is read, so the caller must have filled it.
        const bool spaces = std::string(bytes, *bufferLength) == std::string(*bufferLength, ' ');
        log.push_back("Query " + std::to_string(infoLevel) + " " + std::to_string(*bufferLength) +
                      (spaces ? " spaces " : " ? ") + (index ? "index" : "null"));
        const auto& raw = responses[current_].rawHeaders;
        // A missing head fails every kind of query, including the status code, which stands for a
        // server that never answered.
        if (!raw) return FALSE;
        std::string answer;
        if (infoLevel == (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER)) {
            // In "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 give
            // 200. The result is a binary DWORD, not text, hence the check of the buffer size.
            const std::size_t space = raw->find(' ');
            if (*bufferLength < sizeof(DWORD) || space == std::string::npos) return FALSE;
            const DWORD code = std::stoul(raw->substr(space + 1, 3));
            std::memcpy(buffer, &code, sizeof code);
            *bufferLength = sizeof code;
            return TRUE;
        }
        if (infoLevel == HTTP_QUERY_CONTENT_LENGTH || infoLevel == HTTP_QUERY_TRANSFER_ENCODING) {
            const auto length =
                HeadValue(*raw, infoLevel == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length" : "Transfer-Encoding");
            if (!length) {
                // Sets this apart from other failures: the head is there, but this header is not
                // in it.
                SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
                return FALSE;
            }
            answer = *length;
        } else if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF) {
            answer = *raw;
        } else {
            return FALSE;
        }
        // The terminating zero needs room too, so an answer of 5 bytes needs a buffer of 6. The
        // length reported on failure counts that zero, while the one on success does not.
        if (answer.size() + 1 > *bufferLength) {
            *bufferLength = static_cast<DWORD>(answer.size() + 1);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(buffer, answer.c_str(), answer.size() + 1);
        *bufferLength = static_cast<DWORD>(answer.size());
        return TRUE;
    }
    // Kept apart from the log: every call sets them on every handle.
    std::vector<std::tuple<HINTERNET, DWORD, DWORD>> options;  // handle, option, value
    BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) override {
        // Takes DWORD values only. Another size is refused and leaves no entry, so the list
        // compared by the test would come out short.
        if (length != sizeof(DWORD)) return FALSE;
        options.emplace_back(handle, option, *static_cast<const DWORD*>(buffer));
        return TRUE;
    }
    BOOL CloseHandle(HINTERNET handle) override {
        // A handle that was never given out is logged as "Close ?", which matches no expected
        // line.
        log.push_back(handle == kRequest ? "Close request"
                      : handle == kConnection ? "Close connection"
                      : handle == kRoot ? "Close root" : "Close ?");
        return TRUE;
    }

private:
    std::string server_, current_;
    // Bytes of the current response already handed out by ReadFile, counted from the last
    // OpenRequest.
    std::size_t delivered_ = 0;
};

// A body as a short text for failure messages: the bodies here run to megabytes.
std::string Shown(const std::optional<Bytes>& body) {
    // Gives the size and the first 16 bytes, or "nothing" for a failed fetch, which an empty body
    // would otherwise resemble.
    return body ? std::to_string(body->size()) + " bytes \"" + body->substr(0, 16) + "\"" : "nothing";
}

// Expected right behind the Referer value, therefore the CR LF in front. Cookie tests add their
// own line to its end.
const std::string kDefaultBlock =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// Follows one plain request from Open to the last Close, so a call added, dropped or moved in the
// engine fails here.
TEST(FetchEngineCalls, HttpsAddressOnlyGet) {
    ScriptedInternet net;
    // The size is no multiple of 1024, which brings in a partly filled block before the empty read
    // that ends the loop.
    net.responses["host/"] = {"HTTP/1.1 200 OK\r\n\r\n", std::string(1500, 'b')};

    EXPECT_EQ(FetchBody(net, "https://Host", {}), std::string(1500, 'b'));

    EXPECT_THAT(net.log,
                ElementsAre("Open " + Text(DefaultUserAgent) + " 1 null null 0",
                            "Connect root \"host\" 443 null null 3 0 0",
                            "OpenRequest connection \"GET\" \"/\" \"HTTP/1.1\" null null 0x80800010 0",
                            "Send request Referer: https://Host" + kDefaultBlock + " | ",
                            "Read 1024 -> 1024", "Read 1024 -> 476", "Read 1024 -> 0",
                            "Query 22 5000 spaces null", "Close request", "Close connection",
                            "Close root"));
}

// Checks that the POST text travels as the body after " | " and that port 8080 reaches both
// Connect and the Referer.
TEST(FetchEngineCalls, ProxyPostWithOwnCookiesAndNoRedirect) {
    ScriptedInternet net;
    net.responses["h/p?q=1"] = {"HTTP/1.1 200 OK\r\n\r\n", "ok"};
    std::string cookies;

    EXPECT_EQ(FetchBody(net, "http://h:8080/p?q=1",
                        {.method = 1, .postText = "x=1", .sendCookies = &cookies,
                         .noRedirect = true, .proxy = "127.0.0.1:3128"}),
              "ok");

    // An assertion, not an expectation: net.log[3] would be out of range if fewer calls were made.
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
    // Lists what SetOption should have recorded, grouped by handle in opening order, with connect,
    // send and receive inside each group.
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
    // The mixed units check the conversion: 1500ms, 2s and 250ms must arrive as 1500, 2000 and
    // 250.
    params.timeLimits = {.connect = 1500ms, .send = 2s, .receive = 250ms};
    EXPECT_EQ(FetchBody(net, "http://h/p", params), "ok");
    EXPECT_THAT(net.options, ElementsAreArray(limitsOf(1500, 2000, 250)));

    // SetOption only appends, so the entries of the first fetch have to go before the page fetch
    // is checked.
    net.options.clear();
    EXPECT_TRUE(FetchPageBody(net, "http://h/p").has_value());
    EXPECT_THAT(net.options, ElementsAreArray(limitsOf(30000, 30000, 30000)));
}

// Each case stops the engine at a later opening step and expects just the handles open by then to
// be closed, last one first.
TEST(FetchEngineCalls, AFailedOpenClosesWhatWasOpenedAndTouchesNothing) {
    struct Case {
        const char* name;
        void (*arrange)(ScriptedInternet&);
        const char* url;
        std::vector<std::string> closes;
    };
    // The port case leaves all failure switches off. Had 70000 been cut to 16 bits, Connect would
    // have succeeded with 4464 and "Close connection" would appear too.
    const std::vector<Case> cases = {
        {"root", [](ScriptedInternet& n) { n.failOpen = true; }, "http://h/", {}},
        {"connection", [](ScriptedInternet& n) { n.failConnect = true; }, "http://h/", {"Close root"}},
        {"request", [](ScriptedInternet& n) { n.failOpenRequest = true; }, "http://h/",
         {"Close connection", "Close root"}},
        // A port WinINet cannot hold is not wrapped into another one.
        {"port out of range", [](ScriptedInternet&) {}, "http://h:70000/", {"Close root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInternet net;
        c.arrange(net);
        // Non-empty start values reveal a variable that was cleared as well as one that was
        // written.
        std::string headers = "X: 1", location = "keep", received = "keep", raw = "keep";
        std::string cookies = "a=1";
        Bytes post;

        // Passes every output variable at once, so one failed call checks them all.
        EXPECT_EQ(FetchBody(net, c.url,
                            {.method = 1, .postText = "t", .sendCookies = &cookies,
                             .receivedCookies = &received, .extraHeaders = &headers,
                             .location = &location, .postBytes = &post, .rawHeaders = &raw}),
                  "");

        std::vector<std::string> closes;
        for (const std::string& line : net.log) {
            if (line.rfind("Close", 0) == 0) closes.push_back(line);
            // Nothing may be sent in these cases, not even when only the last opening step failed.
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

// Shows that the engine repeats a 301 on its own, noRedirect or not, and that what the caller gets
// belongs to the follow-up.
TEST(FetchEngineCalls, PermanentRedirectRepeatsTheRequestWithTheSameParameters) {
    ScriptedInternet net;
    // Only the first address is scripted. The follow-up asks for "new/a?b", which gets the default
    // response without head or body.
    net.responses["h/a?b"] = {"HTTP/1.1 301 Moved Permanently\r\nLocation: https://new\r\n"
                             "Set-Cookie: s=2; path=/\r\n\r\n", "old"};
    std::string cookies = "t=1", location;

    EXPECT_EQ(FetchBody(net, "http://h/a?b",
                        {.sendCookies = &cookies, .location = &location, .noRedirect = true,
                         .proxy = "p:1"}),
              "");  // the scripted follow-up has no body

    // Reads, queries and closes are left out, which makes the two rounds of four lines easy to
    // compare.
    std::vector<std::string> opens;
    for (const std::string& line : net.log) {
        if (line.rfind("Open", 0) == 0 || line.rfind("Connect", 0) == 0 || line.rfind("Send", 0) == 0) {
            opens.push_back(line);
        }
    }
    // The second round keeps the proxy, path and query, but takes host, scheme and port from the
    // new address. Its flags gain 0x00800000 and lose 0x00004000 against the http request.
    EXPECT_THAT(opens,
                ElementsAre("Open " + Text(DefaultUserAgent) + " 3 \"http=p:1\" \"\" 0",
                            "Connect root \"h\" 80 null null 3 0 0",
                            "OpenRequest connection \"GET\" \"/a?b\" \"HTTP/1.1\" null null 0x80284010 0",
                            "Send request Referer: http://h/a?b" + kDefaultBlock + "\r\nCookie: t=1 | ",
                            "Open " + Text(DefaultUserAgent) + " 3 \"http=p:1\" \"\" 0",
                            "Connect root \"new\" 443 null null 3 0 0",
                            "OpenRequest connection \"GET\" \"/a?b\" \"HTTP/1.1\" null null 0x80A80010 0",
                            // Own cookies now hold the received one; the block is a fresh one
                            // because the caller passed no header variable.
                            "Send request Referer: https://new/a?b" + kDefaultBlock +
                                "\r\nCookie: s=2; t=1 | "));
    // From "s=2; path=/" only the pair is kept, and it is placed before the cookie the caller
    // brought.
    EXPECT_EQ(cookies, "s=2; t=1");
    // The follow-up's header query failed: location holds the untouched buffer.
    EXPECT_TRUE(location == std::string(5000, ' '));
}

TEST(PageFetch, RedirectsAreFollowedHereNeverByThePlatformAndEndAfterTheBound) {
    ScriptedInternet net;
    // The target resolves to the address that sent it, so only the bound can end the chain.
    net.responses["h/loop"] = {"HTTP/1.1 302 Found\r\nLocation: /loop\r\n\r\n", ""};
    EXPECT_EQ(FetchPageBody(net, "http://h/loop"), std::nullopt);
    int requests = 0;
    for (const std::string& line : net.log) {
        if (line.rfind("OpenRequest", 0) != 0) continue;
        ++requests;
        // Takes the flags back out of the logged text; stoul stops at the space behind the hex
        // digits.
        const DWORD flags = std::stoul(line.substr(line.find("0x")), nullptr, 16);
        EXPECT_TRUE(flags & INTERNET_FLAG_NO_AUTO_REDIRECT) << line;
    }
    // The first request is not a redirect, hence one more than the bound.
    EXPECT_EQ(requests, kMaxPageRedirects + 1);

    // A chain of exactly the bound still arrives, relative targets and all.
    ScriptedInternet chain;
    // Even steps answer 307 and odd ones 301, with the header name in lower case. The target "c1"
    // seen from "/d/c0" means "/d/c1", so the last page is reached after exactly kMaxPageRedirects
    // redirects.
    for (int i = 0; i < kMaxPageRedirects; ++i) {
        chain.responses["h/d/c" + std::to_string(i)] = {
            "HTTP/1.1 30" + std::to_string(i % 2 ? 1 : 7) + " Moved\r\nlocation: c" + std::to_string(i + 1) + "\r\n\r\n", ""};
    }
    chain.responses["h/d/c" + std::to_string(kMaxPageRedirects)] = {"HTTP/1.1 200 OK\r\n\r\n", "end"};
    EXPECT_EQ(FetchPageBody(chain, "http://h/d/c0"), "end");
}

// Separates "no page" from "a page with nothing in it": the first is nullopt, the second an empty
// string.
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
        // Where a failure is expected the server still sends "error page", so a fetch that ignored
        // the status would return that text and fail the test.
        net.responses["h/p"] = {c.rawHeaders, c.expected ? *c.expected : std::string("error page")};
        EXPECT_EQ(FetchPageBody(net, "http://h/p"), c.expected);
    }
    // Here no request is made at all, and the result is the same as for an error status.
    ScriptedInternet unreachable;
    unreachable.failConnect = true;
    EXPECT_EQ(FetchPageBody(unreachable, "http://h/p"), std::nullopt);
}

TEST(PageFetch, APartialOrOversizedBodyIsAFailedFetch) {
    // A small bound passed as the third argument keeps the bodies short; the default bound has its
    // own test below.
    constexpr std::size_t kLimit = 100000;
    const std::string whole(kLimit, 'w');
    // Starts with CR LF because it is put behind the status line, which comes without one.
    const std::string lengthLine = "\r\nContent-Length: " + std::to_string(kLimit);
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<std::string> expected;
    };
    // The bound itself is still allowed, so 100000 bytes pass and 100001 fail, announced or not. A
    // body of 99999 fails when 100000 were announced. The last length has more digits than 64 bits
    // can hold and must not wrap to a small number.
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
        {"announced beyond any number", {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "x"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInternet net;
        net.responses["h/p"] = c.response;
        const auto body = FetchPageBody(net, "http://h/p", kLimit);
        // Compared inside EXPECT_TRUE so that a failure prints the short form and not 100000
        // characters twice.
        EXPECT_TRUE(body == c.expected) << Shown(body) << " instead of " << Shown(c.expected);
        // The handles must be released on the failing paths too, with the root as the last one.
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
        // Text after "Read " starts at 5, and stoul stops at the next space, so the size asked for
        // is summed, not the size received.
        if (line.rfind("Read ", 0) == 0) asked += std::stoul(line.substr(5));
    }
    // One byte past the bound has to be asked for, as only that byte tells a page of exactly the
    // bound from a longer one. More than that one byte would be waste.
    EXPECT_GT(asked, kMaxPageBytes);
    EXPECT_LE(asked, kMaxPageBytes + 1);

    ScriptedInternet announced;
    // The body is endless again, so the fetch can end without a read only if the announced length
    // alone is enough to refuse it.
    announced.responses["h/p"] = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxPageBytes + 1) + "\r\n\r\n",
                                  "", false, true};
    EXPECT_TRUE(FetchPageBody(announced, "http://h/p") == std::nullopt);
    for (const std::string& line : announced.log) EXPECT_NE(line.rfind("Read", 0), 0u) << line;

    // 10 << 20 is 10485760 bytes. The call below names no bound, so the default must be at least
    // this large.
    const std::string page(10 << 20, 'p');
    ScriptedInternet large;
    large.responses["h/p"] = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n", page};
    const auto body = FetchPageBody(large, "http://h/p");
    EXPECT_TRUE(body == page) << Shown(body);
}

TEST(PageFetch, AnyHeadUpTo256KbGivesTheStatusLocationAndCharset) {
    std::string longLines;
    // Each line has 2525 bytes, so the eight make 20200, far more than the 5000-byte buffer
    // FetchBody queries with. Location and Content-Type stand behind them and are lost if the head
    // is cut.
    for (int i = 0; i < 8; ++i) longLines += "Set-Cookie: c" + std::to_string(i) + "=" + std::string(2500, 'v') + "; path=/\r\n";
    ScriptedInternet net;
    net.responses["h/from"] = {"HTTP/1.1 302 Found\r\n" + longLines + "Location: /to\r\n\r\n", ""};
    net.responses["h/to"] = {"HTTP/1.1 200 OK\r\n" + longLines + "Content-Type: text/html; charset=utf-8\r\n\r\n",
                             "\xE4\xB8\xAD"};
    // The three UTF-8 bytes come back as the two-byte GBK form of the same character, which needs
    // the charset from the very end of the head.
    EXPECT_EQ(FetchPageBody(net, "http://h/from"), "\xD6\xD0");  // followed, and read as UTF-8

    std::string tooLong;
    while (tooLong.size() <= 256 * 1024) tooLong += "X-Pad: " + std::string(4000, 'p') + "\r\n";
    // Lines of 4009 bytes are added until 262144 is passed, which takes 66 of them. The status is
    // 200 and a body is there, so only the size of the head can make this fail.
    ScriptedInternet huge;
    huge.responses["h/p"] = {"HTTP/1.1 200 OK\r\n" + tooLong + "\r\n", "body"};
    EXPECT_EQ(FetchPageBody(huge, "http://h/p"), std::nullopt);
}

// ReadFile throws std::bad_alloc here. It must not leave FetchPageBody, and the three handles must
// still be closed on the way out.
TEST(PageFetch, AnExceptionWhileReadingIsAFailedFetch) {
    ScriptedInternet net;
    net.responses["h/p"] = {"HTTP/1.1 200 OK\r\n\r\n", "body"};
    net.throwOnRead = true;
    EXPECT_EQ(FetchPageBody(net, "http://h/p"), std::nullopt);
    EXPECT_EQ(net.log.back(), "Close root");
}

// Covers a full address, a path from the root, a name beside the current page, a target without a
// scheme and a base without a path.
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
}  // namespace pictavo
