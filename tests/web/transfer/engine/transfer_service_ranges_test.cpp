// Several connections, each with a range of the file, and servers that refuse ranges.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(TransferServiceTest, SeveralConnectionsDeliverEveryByteOnce) {
  const std::string picture = RandomBytes(600 * 1024 + 17, 4);
  server_.Route("/big.jpg", Reply::File(picture));
  server_.Route("/norange.jpg", Reply::File(picture, false));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/big.jpg", dir_ / "big.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "big.jpg"), picture));
  const std::vector<RecordedRequest> requests = server_.RequestsFor("/big.jpg");
  ASSERT_GE(requests.size(), 5u);
  EXPECT_FALSE(requests[0].rangeStart);
  std::set<int64_t> starts;
  for (size_t i = 1; i < requests.size(); ++i) {
    ASSERT_TRUE(requests[i].rangeStart) << requests[i].raw;
    starts.insert(*requests[i].rangeStart);
  }
  EXPECT_EQ(starts.size(), requests.size() - 1);
  EXPECT_EQ(Log().Count(5), 5);
  EXPECT_EQ(Log().Count(6), 5);
  EXPECT_EQ(Log().Count(9), 0);
  EXPECT_EQ(Log().Snapshot().back().value1, static_cast<intptr_t>(picture.size()));

  // A server that ignores Range still yields the exact file.
  Log().Reset();
  ASSERT_TRUE(service.AddTask(Task("/norange.jpg", dir_ / "norange.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_TRUE(SameBytes(ReadFile(dir_ / "norange.jpg"), picture));
}

// Servers that refuse ranged requests in the usual ways: the picture is still saved
// whole, from the stream that already carries it or from one more plain request.
TEST_F(TransferServiceTest, RefusedRangesFallBackToOneStream) {
  const struct {
    const char* name;
    size_t size;
    int status;  // the answer to any request with a Range line
  } cases[] = {
      {"/403-small.jpg", 32 * 1024, 403}, {"/403-mid.jpg", 150 * 1024, 403}, {"/403-big.jpg", 1024 * 1024 + 3, 403},
      {"/416.jpg", 300 * 1024, 416},      {"/503.jpg", 80 * 1024, 503},
  };
  std::map<std::string, std::string> files;
  for (const auto& c : cases) files[c.name] = RandomBytes(c.size, static_cast<unsigned>(c.size));
  server_.SetFallback([&](const RecordedRequest& request) {
    for (const auto& c : cases) {
      if (request.target != c.name) continue;
      if (request.rangeStart) return Reply::Status(c.status, "", "refused");
      return Reply::File(files[c.name]);
    }
    return Reply::Status(404);
  });
  TransferService service(ShortWaits());
  int ends = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / (std::string(c.name + 1));
    ASSERT_TRUE(service.AddTask(Task(c.name, target)));
    ASSERT_TRUE(Log().WaitForEnds(++ends));
    EXPECT_TRUE(SameBytes(ReadFile(target), files[c.name]));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  }
  EXPECT_EQ(FilesIn(dir_).size(), std::size(cases));
}

}  // namespace
}  // namespace pictavo::testing
