// What servers answer: long heads, chunked bodies, bodies without a length, pictures cut
// short, files that changed between answers, partial answers and sizes past any disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

// A head past the limit ends that connection; up to the limit it is read, wherever the
// pieces of the head fall.
TEST_F(TransferServiceTest, ReadsLongHeadsUpToTheirLimit) {
  const std::string picture = RandomBytes(20000, 9);
  auto headOf = [](size_t padding) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int n = 0; head.size() < padding; ++n)
      head += "X-Filler-" + std::to_string(n) + ": " + std::string(80, 'f') + "\r\n";
    return head + "Content-Length: 20000\r\n\r\n";
  };
  server_.Route("/long-head.jpg", Reply::Raw(headOf(100 * 1024) + picture));
  server_.Route("/huge-head.jpg", Reply::Raw(headOf(300 * 1024) + picture));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/long-head.jpg", dir_ / "long.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "long.jpg"), picture));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);

  ASSERT_TRUE(service.AddTask(Task("/huge-head.jpg", dir_ / "huge.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(2));
  EXPECT_FALSE(fs::exists(dir_ / "huge.jpg"));
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  EXPECT_EQ(server_.RequestsFor("/huge-head.jpg").size(), 1u);
}

TEST_F(TransferServiceTest, UndoesChunkedFramingAndReadsToTheEndWithoutALength) {
  server_.Route("/chunked.jpg",
                Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n"));
  server_.Route("/nolength.jpg", Reply::Raw("HTTP/1.0 200 OK\r\n\r\nuntil the end"));
  server_.Route("/badchunk.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"));
  TransferService service(ShortWaits());
  server_.Route("/empty.jpg", Reply::File(""));
  const std::pair<const char*, const char*> cases[] = {
      {"/chunked.jpg", "abcdefg"}, {"/nolength.jpg", "until the end"}, {"/badchunk.jpg", nullptr}, {"/empty.jpg", ""}};
  int ends = 0;
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    const fs::path target = dir_ / (std::string(path + 1));
    ASSERT_TRUE(service.AddTask(Task(path, target)));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    if (expected) {
      EXPECT_TRUE(fs::exists(target));
      EXPECT_EQ(ReadFile(target), expected);
      EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);  // also for the empty file
    } else {
      EXPECT_FALSE(fs::exists(target));
      EXPECT_EQ(Log().Snapshot().back().value2, 0);
    }
  }
  EXPECT_EQ(FilesIn(dir_).size(), 3u);
}

// A real picture of the demo site: its structure ends where a JPEG's does.
std::string DemoPicture(const std::string& name) {
  return ReadFile(fs::path(std::getenv("PICTAVO_SOURCE_DIR")) / "tools/demo_site/pictures" / name);
}

// A picture that only the server's close ends, closed before the picture's own end, was
// cut short there: it is fetched again, not saved as it came.
TEST_F(TransferServiceTest, APictureClosedBeforeItsOwnEndIsFetchedAgain) {
  const std::string picture = DemoPicture("p01.jpg");
  ASSERT_GT(picture.size(), 9000u);
  std::atomic<int> calls{0};
  server_.SetFallback([&](const RecordedRequest&) {
    const std::string body = calls++ == 0 ? picture.substr(0, 9000) : picture;
    return Reply::Raw("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + body);
  });
  TransferService service(ShortWaits());
  const fs::path target = dir_ / "cut.jpg";
  ASSERT_TRUE(service.AddTask(Task("/cut.jpg", target)));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(target), picture));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(Log().Count(kEventRetrying), 1);
}

// A retry whose server ignores Range sends the file from its first byte again: the bytes
// written before must come back as they were, or the file would be spliced from two.
TEST_F(TransferServiceTest, AFileThatChangedBetweenTwoAnswersIsNotSpliced) {
  const std::string first = DemoPicture("p01.jpg");
  ASSERT_GT(first.size(), 9000u);
  // Another picture of the same size: only the bytes tell them apart.
  const std::string other = DemoPicture("p02.jpg").substr(0, first.size() - 2) + "\xFF\xD9";
  ASSERT_EQ(other.size(), first.size());
  const struct {
    const char* name;
    bool toldLength;
    bool changed;
    bool refuseRange;  // the retry's Range is refused: the file is asked for whole next
  } cases[] = {
      {"until the close, the same again", false, false, false},
      {"until the close, another file", false, true, false},
      {"of told length, another file", true, true, false},
      {"until the close, Range refused, the same again", false, false, true},
      {"until the close, Range refused, another file", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    std::atomic<int> calls{0};
    const std::string& second = c.changed ? other : first;
    server_.SetFallback([&](const RecordedRequest& request) {
      if (c.refuseRange && request.rangeStart) return (++calls, Reply::Status(403));
      const bool cut = calls++ == 0;
      const std::string& whole = cut ? first : second;
      const std::string length = c.toldLength ? "Content-Length: " + std::to_string(whole.size()) + "\r\n" : "";
      return Reply::Raw("HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n" +
                        (cut ? first.substr(0, 9000) : second));
    });
    TransferService service(ShortWaits());
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    ASSERT_TRUE(service.AddTask(Task("/p.jpg", target)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(calls.load(), c.refuseRange ? 3 : 2);
    if (c.changed) {
      EXPECT_NE(Log().Snapshot().back().value2, kTaskSaved);
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
      EXPECT_TRUE(SameBytes(ReadFile(target), first));
    }
  }
  EXPECT_EQ(FilesIn(dir_),
            (std::set<std::string>{"until the close, the same again.jpg",
                                   "until the close, Range refused, the same again.jpg"}));  // nor a partial one
}

// The same over several connections: once the server sends another file whole, the bytes
// it repeats of other connections' ranges are compared too, as far as they are written.
// Without that comparison this saved a spliced file in 3 runs of 3.
TEST_F(TransferServiceTest, AnotherFileSentWholeIsNotSplicedIntoOtherConnectionsRanges) {
  const std::string first = RandomBytes(600 * 1024, 31);
  const std::string other = RandomBytes(600 * 1024, 32);
  std::atomic<int> ranged{0};
  server_.SetFallback([&](const RecordedRequest& request) {
    // The first answer comes at once; its stream runs ahead of the ranges, which come
    // slowly, and the ranges split off for it get the other file.
    if (!request.rangeStart) return Reply::File(first);
    if (++ranged <= 4) return Reply::File(first).Throttle(300 * 1024);
    return Reply::Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + other);
  });
  TransferService service(ShortWaits());
  const fs::path target = dir_ / "spliced.jpg";
  ASSERT_TRUE(service.AddTask(Task("/spliced.jpg", target)));
  ASSERT_TRUE(Log().WaitForEnds(1));
  // Either the first file whole, from the answers that carried it, or nothing. (Which of
  // the two depends on when the other file's answers come; spliced is never right.)
  if (Log().Snapshot().back().value2 == kTaskSaved) {
    EXPECT_TRUE(SameBytes(ReadFile(target), first));
  } else {
    EXPECT_TRUE(FilesIn(dir_).empty());
  }
}

// Answers that carry part of the file, in the ways servers send them. A file is saved
// only when its end is proven; otherwise nothing is left under any name.
TEST_F(TransferServiceTest, PartialAnswersAreNeverSavedAsWhole) {
  const std::string picture = RandomBytes(30000, 12);
  const std::string total = std::to_string(picture.size());
  auto part206 = [&](size_t from, size_t count, const std::string& shownTotal) {
    count = std::min(count, picture.size() - from);
    return Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                      std::to_string(from + count - 1) + "/" + shownTotal +
                      "\r\nContent-Length: " + std::to_string(count) + "\r\n\r\n" + picture.substr(from, count));
  };
  auto unsatisfiable = [](const std::string& contentRange) {
    return Reply::Raw("HTTP/1.1 416 Range Not Satisfiable\r\n" + contentRange + "Content-Length: 0\r\n\r\n");
  };
  // Total unknown on every answer; the end is proven by a 416 that names the size reached.
  auto starsThen416 = [&](const RecordedRequest& r) {
    const size_t from = static_cast<size_t>(r.rangeStart.value_or(0));
    if (from >= picture.size()) return unsatisfiable("Content-Range: bytes */" + total + "\r\n");
    return part206(from, 10000, "*");
  };
  const struct Case {
    const char* name;
    std::function<Reply(const RecordedRequest&)> answer;
    bool saved;
  } cases[] = {
      {"206 with an unknown total, more of them, then 416 at the end", starsThen416, true},
      {"206 with an unknown total, then a range that tells it",
       [&](const RecordedRequest& r) { return r.rangeStart ? Reply::File(picture) : part206(0, 10000, "*"); }, true},
      {"206 with an unknown total, then 200 with the whole file",
       [&](const RecordedRequest& r) { return r.rangeStart ? Reply::File(picture, false) : part206(0, 10000, "*"); },
       true},
      {"200 with a short Content-Range and the whole length",
       [&](const RecordedRequest&) {
         return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9999/" + total + "\r\nContent-Length: " + total +
                           "\r\n\r\n" + picture);
       },
       true},
      {"200 with a short Content-Range, read to the close",
       [&](const RecordedRequest&) {
         return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9999/*\r\n\r\n" + picture);
       },
       true},
      {"chunked body cut short, continued by ranges with an unknown total",
       [&](const RecordedRequest& r) {
         if (r.rangeStart) return starsThen416(r);
         return Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2ee0\r\n" + picture.substr(0, 12000) +
                           "\r\n");
       },
       true},
      {"206 with an unknown total, then 416 without a size",
       [&](const RecordedRequest& r) { return r.rangeStart ? unsatisfiable("") : part206(0, 10000, "*"); }, false},
      {"206 with an unknown total, then 416 naming another size",
       [&](const RecordedRequest& r) {
         return r.rangeStart ? unsatisfiable("Content-Range: bytes */25000\r\n") : part206(0, 10000, "*");
       },
       false},
      {"chunked body cut short, then ranges that never end",
       [&](const RecordedRequest& r) {
         if (r.rangeStart) return part206(static_cast<size_t>(*r.rangeStart), 0, "*");
         return Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2ee0\r\n" + picture.substr(0, 12000));
       },
       false},
  };
  TransferService service(ShortWaits());
  int ends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetFallback(c.answer);
    const fs::path target = dir_ / "a.jpg";
    ASSERT_TRUE(service.AddTask(Task("/partial.jpg", target)));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    const Event end = Log().Snapshot().back();
    if (c.saved) {
      EXPECT_TRUE(SameBytes(ReadFile(target), picture));
      EXPECT_EQ(end.value2, kTaskSaved);
      EXPECT_EQ(end.value1, static_cast<intptr_t>(picture.size()));
    } else {
      EXPECT_EQ(end.value2, 0);
    }
    EXPECT_EQ(FilesIn(dir_).size(), c.saved ? 1u : 0u);
    std::error_code ignored;
    fs::remove(target, ignored);
  }
}

// A size beyond any disk fails before anything is written or asked for; a body without a
// known end fails once it passes the limit, while one within it, or of a known size, is saved.
TEST_F(TransferServiceTest, SizesTheDiskCannotHoldAndEndlessBodiesFail) {
  const std::string body = RandomBytes(20000, 15);
  server_.Route("/huge.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1125899906842624\r\n\r\n" + body));
  server_.Route("/huge-range.jpg", Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/"
                                              "1125899906842624\r\nContent-Length: 20000\r\n\r\n" +
                                              body));
  server_.Route("/until-close.jpg", Reply::Raw("HTTP/1.0 200 OK\r\n\r\n" + body));
  server_.Route("/within.jpg", Reply::Raw("HTTP/1.0 200 OK\r\n\r\n" + body.substr(0, 10000)));
  server_.Route("/chunked.jpg",
                Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4e20\r\n" + body + "\r\n0\r\n\r\n"));
  server_.Route("/star.jpg", Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/*\r\n"
                                        "Content-Length: 20000\r\n\r\n" +
                                        body));
  server_.Route("/known.jpg", Reply::File(body));
  TransferServiceOptions options = ShortWaits();
  options.maxUnknownSizeBytes = 10000;
  TransferService service(options);
  const std::pair<const char*, bool> cases[] = {
      {"/huge.jpg", false},    {"/huge-range.jpg", false}, {"/until-close.jpg", false}, {"/within.jpg", true},
      {"/chunked.jpg", false}, {"/star.jpg", false},       {"/known.jpg", true},
  };
  for (const auto& [path, saved] : cases) {
    SCOPED_TRACE(path);
    Log().Reset();
    const fs::path target = dir_ / (std::string(path + 1));
    ASSERT_TRUE(service.AddTask(Task(path, target)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Snapshot().back().value2, saved ? kTaskSaved : 0);
    EXPECT_EQ(fs::exists(target), saved);
    if (std::string(path).rfind("/huge", 0) == 0) {
      EXPECT_EQ(server_.RequestsFor(path).size(), 1u);
      EXPECT_EQ(Log().Count(kEventBytesWritten), 0);
    }
  }
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"within.jpg", "known.jpg"}));
}

// A file replaced on the server at the same size while its ranges are fetched: the
// ranges of the new one carry another ETag and are not written onto the old one's bytes;
// the first answer's stream brings the rest of its own version.
TEST_F(TransferServiceTest, RangesOfAnotherVersionAreNotSplicedOntoTheFirst) {
  const std::string before = RandomBytes(600 * 1024, 40);
  std::string after = before;
  for (size_t at = 100 * 1024; at < after.size(); at += 100 * 1024) after[at] = static_cast<char>(after[at] ^ 0x55);
  const struct {
    const char* name;
    const char* rangesETag;
    bool changed;
  } cases[] = {{"the same ETag", "\"a\"", false}, {"another ETag", "\"b\"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    server_.SetFallback([&](const RecordedRequest& request) {
      if (!request.rangeStart) return Reply::File(before).Validators("\"a\"").Throttle(1024 * 1024);
      return Reply::File(c.changed ? after : before).Validators(c.rangesETag);
    });
    TransferService service(ShortWaits());
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    ASSERT_TRUE(service.AddTask(Task("/p.jpg", target)));
    ASSERT_TRUE(Log().WaitForEnds(1, std::chrono::seconds(60)));
    EXPECT_EQ(Log().Count(kEventConnectionStarted), 5);
    EXPECT_EQ(Log().Count(kEventConnectionFailed), c.changed ? 4 : 0);
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(target), before));
    fs::remove(target);
  }
}

}  // namespace
}  // namespace pictavo::testing
