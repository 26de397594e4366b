// Part files: kept by a stopped task when asked, and continued by a later one, or
// started over where they cannot be.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

// A stopped or cancelled task with keepPartial leaves the part file holding the file's
// first bytes, and says where it is and, once they go in order, for what size; without
// keepPartial nothing is left and nothing more is said.
TEST_F(TransferServiceTest, AStoppedOrCancelledTaskKeepsItsPartOnlyWhenAsked) {
  const std::string picture = RandomBytes(30000, 21);  // one connection: one segment
  server_.Route("/held.jpg", Reply::File(picture).HoldAfter(10000));
  const struct {
    const char* name;
    bool keep;
    bool cancel;  // otherwise the service is destroyed
  } cases[] = {{"cancelled and kept", true, true},
               {"cancelled", false, true},
               {"stopped and kept", true, false},
               {"stopped", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    {
      TransferService service(ShortWaits());
      DownloadTask task = Task("/held.jpg", target);
      task.keepPartial = c.keep;
      task.receiveTimeout = 600000;
      intptr_t key = 0;
      ASSERT_TRUE(service.AddTask(task, &key));
      ASSERT_TRUE(Log().WaitForWritten(10000));
      if (c.cancel) {
        ASSERT_TRUE(service.Cancel(key, 0));
        ASSERT_TRUE(Log().WaitForEnds(1));
        EXPECT_EQ(Log().Snapshot().back().value2, 0);
      }
    }
    EXPECT_EQ(Log().Count(kEventTaskEnded), c.cancel ? 1 : 0);
    const fs::path part = fs::path(target.native() + fs::path(".part").native());
    const std::vector<Event> reports = Log().Of(kEventPartialFile);
    if (!c.keep) {
      EXPECT_TRUE(reports.empty());
      EXPECT_TRUE(FilesIn(dir_).empty());
      continue;
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value1, -1);
    EXPECT_EQ(reports[1].value1, 30000);
    for (const Event& e : reports) EXPECT_EQ(e.fileName, RecordPathOf(part));
    // The part is named before the size is known, and sized before any byte goes in.
    const auto at = [&](int code, intptr_t value1) {
      const std::vector<Event> events = Log().Snapshot();
      return std::find_if(events.begin(), events.end(),
                          [&](const Event& e) { return e.code == code && (value1 == -2 || e.value1 == value1); }) -
             events.begin();
    };
    EXPECT_LT(at(kEventPartialFile, -1), at(kEventSizeKnown, -2));
    EXPECT_LT(at(kEventSizeKnown, -2), at(kEventPartialFile, 30000));
    EXPECT_LT(at(kEventPartialFile, 30000), at(kEventBytesWritten, -2));
    EXPECT_TRUE(SameBytes(ReadFile(part), picture.substr(0, 10000)));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(part.filename())});
    fs::remove(part);
  }
}

// Several connections write at several places: what a stop leaves has gaps, so the part
// is never reported with a size and is removed.
TEST_F(TransferServiceTest, APartWrittenBySeveralConnectionsIsNotKept) {
  const std::string picture = RandomBytes(600 * 1024, 22);
  server_.Route("/big.jpg", Reply::File(picture).HoldAfter(20000));
  {
    TransferService service(ShortWaits());
    DownloadTask task = Task("/big.jpg", dir_ / "big.jpg");
    task.keepPartial = true;
    task.receiveTimeout = 600000;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForWritten(5 * 20000));  // every connection has written its first bytes
  }
  EXPECT_EQ(Log().Count(kEventConnectionStarted), 5);
  const std::vector<Event> reports = Log().Of(kEventPartialFile);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].value1, -1);
  EXPECT_TRUE(FilesIn(dir_).empty());
}

// A part file an earlier task left, under another name: the task asks only for its last
// bytes and what follows, on one connection, and saves the whole file under its target.
TEST_F(TransferServiceTest, ContinuesAPartFileByRange) {
  const std::string picture = RandomBytes(200000, 23);
  const int64_t size = static_cast<int64_t>(picture.size());
  server_.Route("/pic.jpg", Reply::File(picture));
  TransferService service(ShortWaits());
  int round = 0;
  for (const int64_t length : {int64_t{150000}, size, int64_t{1000}}) {
    SCOPED_TRACE(length);
    Log().Reset();
    const size_t asked = server_.RequestsFor("/pic.jpg").size();
    const fs::path part = dir_ / "earlier name.jpg.part";
    WriteBytes(part, picture.substr(0, static_cast<size_t>(length)));
    const fs::path target = dir_ / ("pic" + std::to_string(round++) + ".jpg");
    DownloadTask task = Task("/pic.jpg", target);
    task.keepPartial = true;
    task.resumeFrom = RecordPathOf(part);
    task.resumeSize = size;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));

    const std::vector<RecordedRequest> requests = server_.RequestsFor("/pic.jpg");
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().rangeStart.value_or(-1), length - std::min<int64_t>(length, 4096));
    EXPECT_EQ(Log().Snapshot().back().value1, size);
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(target), picture));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(target.filename())});
    EXPECT_EQ(Log().Written(), size - length);  // only the bytes written now
    EXPECT_EQ(Log().Count(kEventConnectionStarted), 1);
    ASSERT_EQ(Log().Of(kEventSizeKnown).size(), 1u);
    EXPECT_EQ(Log().Of(kEventSizeKnown)[0].value1, size);
    const std::vector<Event> reports = Log().Of(kEventPartialFile);
    // Taken over still continuable for its size: a stop before the answer keeps it so.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value1, size);
    EXPECT_EQ(reports[1].value1, size);
    EXPECT_EQ(reports[1].fileName, RecordPathOf(part));
    fs::remove(target);
  }
}

// Answers that do not continue the part, and part files that cannot be continued: the
// task starts over in that file and saves the whole file as a new task would, leaving no
// other file behind.
TEST_F(TransferServiceTest, APartThatCannotBeContinuedStartsOver) {
  const std::string picture = RandomBytes(50000, 24);
  const int64_t size = static_cast<int64_t>(picture.size());
  const std::string kept = picture.substr(0, 30000);
  const int64_t from = 30000 - 4096;
  std::string changed = kept;
  changed[29000] = static_cast<char>(changed[29000] ^ 0x55);  // within the bytes asked for again
  // The same bytes and one more: only the total tells that this is another file.
  const std::string otherTotal = picture.substr(static_cast<size_t>(from)) + "?";
  const struct {
    const char* name;
    std::optional<std::string> part;    // nullopt: no file at resumeFrom
    std::optional<Reply> rangedAnswer;  // the answer to the first request's Range; otherwise the file
    bool askAgain;                      // the whole file takes one more request
  } cases[] = {
      {"200 ignoring Range", kept, Reply::File(picture, false), false},
      {"206 of another total", kept,
       Reply::Raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                  std::to_string(size) + "/" + std::to_string(size + 1) +
                  "\r\nContent-Length: " + std::to_string(otherTotal.size()) + "\r\n\r\n" + otherTotal),
       true},
      {"416", kept, Reply::Status(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n"), true},
      {"503", kept, Reply::Status(503), true},
      {"changed bytes in the overlap", changed, std::nullopt, true},
      {"no file", std::nullopt, std::nullopt, false},
      {"an empty file", std::string(), std::nullopt, false},
      {"a file longer than told", picture + "more", std::nullopt, false},
  };
  std::atomic<int> answered{0};
  const std::optional<Reply>* rangedAnswer = nullptr;
  server_.SetFallback([&](const RecordedRequest& request) {
    if (answered++ == 0 && request.rangeStart && *rangedAnswer) return **rangedAnswer;
    return Reply::File(picture);
  });
  TransferService service(ShortWaits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    answered = 0;
    rangedAnswer = &c.rangedAnswer;
    const size_t asked = server_.Requests().size();
    const fs::path part = dir_ / "earlier.jpg.part";
    if (c.part) WriteBytes(part, *c.part);
    const fs::path target = dir_ / (std::string(c.name) + ".jpg");
    DownloadTask task = Task("/p.jpg", target);
    task.resumeFrom = RecordPathOf(part);
    task.resumeSize = size;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));

    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_EQ(Log().Snapshot().back().value1, size);
    EXPECT_TRUE(SameBytes(ReadFile(target), picture));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(target.filename())});
    EXPECT_EQ(Log().Written(), size);
    const std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_GE(requests.size(), asked + 2);  // 50000 bytes: more than one connection
    const bool continuable = c.part && !c.part->empty() && c.part->size() <= picture.size();
    EXPECT_EQ(requests[asked].rangeStart.value_or(-1), continuable ? from : -1);
    if (c.askAgain) {
      EXPECT_FALSE(requests[asked + 1].rangeStart) << requests[asked + 1].raw;
    }
    fs::remove(target);
  }
}

// A server that closes in the middle of the body: the task waiting to try again is
// cancelled and keeps the bytes it has, and a later task finishes the file from them.
TEST_F(TransferServiceTest, ACutBodyLeavesAPartThatALaterTaskFinishes) {
  const std::string picture = RandomBytes(30000, 26);
  std::atomic<int> calls{0};
  server_.SetFallback([&](const RecordedRequest&) {
    if (calls++ == 0) return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 30000\r\n\r\n" + picture.substr(0, 12345));
    return Reply::File(picture);
  });
  const fs::path target = dir_ / "cut.jpg";
  {
    TransferServiceOptions options = ShortWaits();
    options.retryWaitMs = 600000;
    TransferService service(options);
    Log().hook = [&](const Event& e) {
      if (e.code == kEventRetrying) {
        EXPECT_TRUE(service.Cancel(e.task, 0));
      }
      return 0;
    };
    DownloadTask task = Task("/cut.jpg", target);
    task.keepPartial = true;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));
  }
  EXPECT_EQ(Log().Snapshot().back().value2, 0);
  const std::vector<Event> reports = Log().Of(kEventPartialFile);
  ASSERT_EQ(reports.size(), 2u);
  ASSERT_EQ(reports[1].value1, 30000);
  const std::string partPath = reports[1].fileName;
  EXPECT_TRUE(SameBytes(ReadFile(fs::path(std::u8string(partPath.begin(), partPath.end()))), picture.substr(0, 12345)));

  Log().Reset();
  TransferService service(ShortWaits());
  DownloadTask task = Task("/cut.jpg", target);
  task.resumeFrom = partPath;
  task.resumeSize = reports[1].value1;
  ASSERT_TRUE(service.AddTask(task));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(ReadFile(target), picture));
  EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"cut.jpg"});
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rangeStart.value_or(-1), 12345 - 4096);
  EXPECT_EQ(Log().Written(), 30000 - 12345);
}

// The part's validator goes with its reports: a strong ETag, else Last-Modified, else none.
TEST_F(TransferServiceTest, APartIsReportedWithTheValidatorOfItsAnswer) {
  const std::string picture = RandomBytes(3000, 27);
  const struct {
    const char* etag;
    const char* lastModified;
    const char* validator;
  } cases[] = {
      {"\"v1\"", "Tue, 01 Jan 2030 00:00:00 GMT", "\"v1\""},
      {"W/\"v1\"", "Tue, 01 Jan 2030 00:00:00 GMT", "Tue, 01 Jan 2030 00:00:00 GMT"},
      {"W/\"v1\"", "", ""},
      {"", "", ""},
  };
  TransferService service(ShortWaits());
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.etag) + " " + c.lastModified);
    Log().Reset();
    const std::string path = "/v" + std::to_string(round) + ".jpg";
    server_.Route(path, Reply::File(picture).Validators(c.etag, c.lastModified));
    DownloadTask task = Task(path, dir_ / (std::to_string(round++) + ".jpg"));
    task.keepPartial = true;
    task.resumeValidator = "\"stale\"";  // no part to continue: nothing of it is used
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_EQ(server_.RequestsFor(path).back().Header("If-Range"), "");
    const std::vector<Event> reports = Log().Of(kEventPartialFile);
    ASSERT_EQ(reports.size(), 2u);
    for (const Event& e : reports) EXPECT_EQ(e.taskValidator, c.validator);
  }
}

// A picture changed on the server at the same size, with the same bytes where the part's
// last ones are asked for again: only If-Range tells. The changed file comes whole; the
// same one is continued.
TEST_F(TransferServiceTest, AChangedPictureOfTheSameSizeComesWholeInsteadOfSpliced) {
  const std::string before = RandomBytes(50000, 28);
  std::string after = before;
  after[100] = static_cast<char>(after[100] ^ 0x55);      // in the part, before the bytes asked again
  after[40000] = static_cast<char>(after[40000] ^ 0x55);  // past the part
  const int64_t size = static_cast<int64_t>(before.size());
  const std::string kept = before.substr(0, 30000);
  const struct {
    const char* name;
    const std::string* onServer;
    const char* etag;
    const char* lastModified;
    const char* partValidator;
    bool continued;
    const char* newValidator;  // what the reports after the answer carry
  } cases[] = {
      {"another ETag", &after, "\"v2\"", "", "\"v1\"", false, "\"v2\""},
      {"another Last-Modified", &after, "W/\"v2\"", "Wed, 02 Jan 2030 00:00:00 GMT", "Tue, 01 Jan 2030 00:00:00 GMT",
       false, "Wed, 02 Jan 2030 00:00:00 GMT"},
      {"the same ETag", &before, "\"v1\"", "", "\"v1\"", true, "\"v1\""},
      {"the same Last-Modified", &before, "", "Tue, 01 Jan 2030 00:00:00 GMT", "Tue, 01 Jan 2030 00:00:00 GMT", true,
       "Tue, 01 Jan 2030 00:00:00 GMT"},
  };
  TransferService service(ShortWaits());
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    const std::string path = "/changing" + std::to_string(round) + ".jpg";
    server_.Route(path, Reply::File(*c.onServer).Validators(c.etag, c.lastModified));
    const fs::path part = dir_ / "earlier.jpg.part";
    WriteBytes(part, kept);
    const fs::path target = dir_ / ("pic" + std::to_string(round++) + ".jpg");
    DownloadTask task = Task(path, target);
    task.maxConnections = 1;
    task.keepPartial = true;
    task.resumeFrom = RecordPathOf(part);
    task.resumeSize = size;
    task.resumeValidator = c.partValidator;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));

    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(target), *c.onServer));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(target.filename())});
    const std::vector<RecordedRequest> requests = server_.RequestsFor(path);
    ASSERT_EQ(requests.size(), 1u);  // the whole file came in the answer to If-Range
    EXPECT_EQ(requests[0].rangeStart.value_or(-1), 30000 - 4096);
    EXPECT_EQ(requests[0].Header("If-Range"), c.partValidator);
    EXPECT_EQ(Log().Written(), c.continued ? size - 30000 : size);
    // Taken over with its own validator; once the answer is in, with the answer's.
    const std::vector<Event> reports = Log().Of(kEventPartialFile);
    ASSERT_EQ(reports.size(), c.continued ? 2u : 3u);
    EXPECT_EQ(reports.front().taskValidator, c.partValidator);
    EXPECT_EQ(reports.back().taskValidator, c.newValidator);
    EXPECT_EQ(reports.back().value1, size);
    fs::remove(target);
  }
}

// A server that ignores If-Range answers the range of the file it has now; its own
// validator, unlike the part's, says that is another version: the file comes whole.
TEST_F(TransferServiceTest, ARangeOfAnotherVersionIsNotSplicedOnWhenIfRangeIsIgnored) {
  const std::string before = RandomBytes(50000, 30);
  std::string after = before;
  after[100] = static_cast<char>(after[100] ^ 0x55);
  after[40000] = static_cast<char>(after[40000] ^ 0x55);
  const struct {
    const char* name;
    const char* partValidator;
    const char* served;  // header lines the server sends, If-Range or not
  } cases[] = {
      {"another ETag", "\"v1\"", "ETag: \"v2\"\r\n"},
      {"another Last-Modified", "Tue, 01 Jan 2030 00:00:00 GMT", "Last-Modified: Wed, 02 Jan 2030 00:00:00 GMT\r\n"},
  };
  TransferService service(ShortWaits());
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log().Reset();
    const std::string path = "/ignoring" + std::to_string(round) + ".jpg";
    server_.SetFallback([&](const RecordedRequest& request) {
      const size_t from = static_cast<size_t>(request.rangeStart.value_or(0));
      const std::string status = request.rangeStart
                                     ? "206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                           std::to_string(after.size() - 1) + "/" + std::to_string(after.size())
                                     : "200 OK";
      return Reply::Raw("HTTP/1.1 " + status + "\r\n" + c.served + "Content-Length: " +
                        std::to_string(after.size() - from) + "\r\nConnection: close\r\n\r\n" + after.substr(from));
    });
    const fs::path part = dir_ / "earlier.jpg.part";
    WriteBytes(part, before.substr(0, 30000));
    const fs::path target = dir_ / ("ignored" + std::to_string(round++) + ".jpg");
    DownloadTask task = Task(path, target);
    task.maxConnections = 1;
    task.keepPartial = true;
    task.resumeFrom = RecordPathOf(part);
    task.resumeSize = static_cast<int64_t>(before.size());
    task.resumeValidator = c.partValidator;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(target), after));
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{RecordPathOf(target.filename())});
    const std::vector<RecordedRequest> requests = server_.RequestsFor(path);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Header("If-Range"), c.partValidator);
    fs::remove(target);
  }
  server_.SetFallback(nullptr);
}

// Continuing a part, a failure that may pass leaves the part as it came and still
// continuable, whatever keepPartial says, as long as no answer with the whole file has
// come. Once one has, the part is that file's; an answer that says the file is gone
// takes the part with it.
TEST_F(TransferServiceTest, AFailureWhileContinuingAPartLeavesThePartAsItCame) {
  const std::string picture = RandomBytes(50000, 29);
  const int64_t size = static_cast<int64_t>(picture.size());
  const std::string kept = picture.substr(0, 30000);
  const struct {
    const char* name;
    Reply ranged;  // the answer to the request that continues
    Reply whole;   // the answer to any request for the whole file
    bool partStays;
  } cases[] = {
      {"503", Reply::Status(503), Reply::Status(503), true},
      {"416, then 500", Reply::Status(416, "Content-Range: bytes */1\r\n"), Reply::Status(500), true},
      {"bad heads", Reply::Raw("HTTP/1.1 2x0 OK\r\n\r\n"), Reply::Raw("HTTP/1.1 2x0 OK\r\n\r\n"), true},
      {"retries used up", Reply::Reset(), Reply::Reset(), true},
      {"a whole file that never comes", Reply::File(picture, false).HoldAfter(0), Reply::Status(503), false},
      {"404", Reply::Status(404), Reply::Status(404), false},
  };
  const Reply* ranged = nullptr;
  const Reply* whole = nullptr;
  server_.SetFallback([&](const RecordedRequest& request) { return request.rangeStart ? *ranged : *whole; });
  TransferService service(ShortWaits());
  for (const auto& c : cases) {
    for (const bool keepPartial : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keepPartial ? ", keeping parts" : ""));
      Log().Reset();
      ranged = &c.ranged;
      whole = &c.whole;
      const fs::path part = dir_ / "earlier.jpg.part";
      WriteBytes(part, kept);
      DownloadTask task = Task("/p.jpg", dir_ / "pic.jpg");
      task.keepPartial = keepPartial;
      task.receiveTimeout = 300;
      task.resumeFrom = RecordPathOf(part);
      task.resumeSize = size;
      ASSERT_TRUE(service.AddTask(task));
      ASSERT_TRUE(Log().WaitForEnds(1));

      EXPECT_EQ(Log().Snapshot().back().value2, 0);
      EXPECT_EQ(Log().Count(kEventHostBusy), 0);
      if (c.partStays) {
        EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"earlier.jpg.part"});
        EXPECT_TRUE(SameBytes(ReadFile(part), kept));
      } else {
        EXPECT_TRUE(FilesIn(dir_).empty());
      }
      // Never reported as not to be continued: the program keeps it with its size.
      if (keepPartial && c.partStays) {
        const std::vector<Event> reports = Log().Of(kEventPartialFile);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].value1, size);
      }
      fs::remove(part);
    }
  }
}

}  // namespace
}  // namespace pictavo::testing
