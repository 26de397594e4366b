#include "app/download/host_allowance.h"

#include <gtest/gtest.h>

#include <vector>

namespace pictavo {
namespace {

using namespace std::chrono_literals;
using Clock = HostAllowance::Clock;
using Verdict = HostAllowance::Verdict;

constexpr char kHost[] = "http://127.0.0.1:80";

TEST(HostAllowanceTest, ABusyHostGetsWhatItServesAndEachServedPictureGivesOneBack) {
  HostAllowance hosts;
  hosts.SetCeiling(8);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(hosts.HasRoom(kHost)) << i;
    hosts.Started(kHost);
  }
  EXPECT_FALSE(hosts.HasRoom(kHost));
  // The host serves two: the other six are turned away one after another.
  const Clock::time_point now{};
  const int expected[] = {7, 6, 5, 4, 3, 2};
  for (int allowance : expected) {
    EXPECT_EQ(hosts.TurnedAway(kHost, 1, 1000ms, now).verdict, Verdict::kTryAgain);
    EXPECT_EQ(hosts.AllowanceOf(kHost), allowance);
  }
  EXPECT_EQ(hosts.InFlight(kHost), 2);
  EXPECT_FALSE(hosts.HasRoom(kHost));
  hosts.Ended(kHost, true);
  EXPECT_EQ(hosts.AllowanceOf(kHost), 3);
  EXPECT_EQ(hosts.InFlight(kHost), 1);
  // A picture that failed otherwise gives nothing back.
  hosts.Ended(kHost, false);
  EXPECT_EQ(hosts.AllowanceOf(kHost), 3);
  for (int i = 0; i < 10; ++i) {
    hosts.Started(kHost);
    hosts.Ended(kHost, true);
  }
  EXPECT_EQ(hosts.AllowanceOf(kHost), 8);  // never past the user's choice

  // Never below one; and the user's choice caps it at once.
  hosts.Started(kHost);
  hosts.TurnedAway(kHost, 1, std::nullopt, now);
  EXPECT_EQ(hosts.AllowanceOf(kHost), 1);
  EXPECT_TRUE(hosts.HasRoom(kHost));
  HostAllowance other;
  other.SetCeiling(8);
  other.SetCeiling(2);
  EXPECT_EQ(other.AllowanceOf("http://elsewhere:80"), 2);
  // A new choice: at once for a host that turned nothing away, within what a busy one serves.
  other.Started("http://elsewhere:80");
  other.Ended("http://elsewhere:80", true);
  other.SetCeiling(8);
  EXPECT_EQ(other.AllowanceOf("http://elsewhere:80"), 8);
  hosts.SetCeiling(4);
  EXPECT_EQ(hosts.AllowanceOf(kHost), 1);
}

// Asking for more than the host served is left to new pictures: one it turned away goes
// again only within what it served.
TEST(HostAllowanceTest, APictureTurnedAwayGoesAgainOnlyWithinWhatTheHostServed) {
  HostAllowance hosts;
  hosts.SetCeiling(8);
  EXPECT_TRUE(hosts.HasRoomForReturned(kHost));
  for (int i = 0; i < 3; ++i) hosts.Started(kHost);
  hosts.TurnedAway(kHost, 1, 1000ms, Clock::time_point{});
  EXPECT_EQ(hosts.AllowanceOf(kHost), 2);
  EXPECT_FALSE(hosts.HasRoomForReturned(kHost));
  hosts.Ended(kHost, true);
  EXPECT_TRUE(hosts.HasRoomForReturned(kHost));  // one in flight of the two it served
  hosts.Started(kHost);
  EXPECT_TRUE(hosts.HasRoom(kHost));  // a new picture may try for a third
  EXPECT_FALSE(hosts.HasRoomForReturned(kHost));
  hosts.NewSet();
  EXPECT_TRUE(hosts.HasRoomForReturned(kHost));
}

TEST(HostAllowanceTest, ATurnedAwayPictureWaitsAsAskedOrBacksOffThenFails) {
  const Clock::time_point now = Clock::time_point{} + 1h;
  const struct {
    int busyAnswers;
    std::optional<std::chrono::milliseconds> retryAfter;
    Verdict verdict;
    std::chrono::milliseconds wait;
  } cases[] = {
      {1, 1000ms, Verdict::kTryAgain, 1000ms},
      {1, 0ms, Verdict::kTryAgain, 0ms},
      {1, std::chrono::hours(24 * 365), Verdict::kTryAgain, 30000ms},  // a year: the longest wait
      {1, std::nullopt, Verdict::kTryAgain, 1000ms},
      {2, std::nullopt, Verdict::kTryAgain, 2000ms},
      {3, std::nullopt, Verdict::kTryAgain, 4000ms},
      {4, std::nullopt, Verdict::kTryAgain, 8000ms},
      {5, std::nullopt, Verdict::kTryAgain, 16000ms},
      {7, std::nullopt, Verdict::kTryAgain, 16000ms},
      {8, std::nullopt, Verdict::kPictureFails, 0ms},
      {8, 1000ms, Verdict::kPictureFails, 0ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busyAnswers);
    HostAllowance hosts;
    hosts.SetCeiling(4);
    hosts.Started(kHost);
    const HostAllowance::Answer answer = hosts.TurnedAway(kHost, c.busyAnswers, c.retryAfter, now);
    EXPECT_EQ(answer.verdict, c.verdict);
    if (c.verdict == Verdict::kTryAgain) {
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(answer.notBefore - now).count(), c.wait.count());
    }
  }
}

TEST(HostAllowanceTest, AHostOfNothingButBusyAnswersIsGivenUpUntilTheNextSet) {
  HostWaits waits;
  waits.hostGivesUp = 120s;
  HostAllowance hosts(waits);
  hosts.SetCeiling(2);
  const Clock::time_point start{};
  hosts.Started(kHost);
  EXPECT_EQ(hosts.TurnedAway(kHost, 1, 1000ms, start).verdict, Verdict::kTryAgain);
  hosts.Started(kHost);
  EXPECT_EQ(hosts.TurnedAway(kHost, 2, 1000ms, start + 119s).verdict, Verdict::kTryAgain);
  hosts.Started(kHost);
  EXPECT_EQ(hosts.TurnedAway(kHost, 1, 1000ms, start + 120s).verdict, Verdict::kHostGivenUp);
  EXPECT_TRUE(hosts.GivenUp(kHost));
  EXPECT_FALSE(hosts.HasRoom(kHost));
  EXPECT_TRUE(hosts.HasRoom("http://other:80"));
  hosts.NewSet();
  EXPECT_TRUE(hosts.HasRoom(kHost));

  // A picture served in between starts the count again.
  hosts.Started(kHost);
  EXPECT_EQ(hosts.TurnedAway(kHost, 1, 1000ms, start + 200s).verdict, Verdict::kTryAgain);
  hosts.Started(kHost);
  hosts.Ended(kHost, true);
  hosts.Started(kHost);
  EXPECT_EQ(hosts.TurnedAway(kHost, 1, 1000ms, start + 400s).verdict, Verdict::kTryAgain);
}

TEST(HostAllowanceTest, AHostIsItsSchemePortAndNameWhateverTheCase) {
  EXPECT_EQ(HostKeyOf("http://A.Example/x.jpg"), HostKeyOf("http://a.example:80/y/z.jpg"));
  EXPECT_EQ(HostKeyOf("HTTPS://a.example/x"), HostKeyOf("https://a.example:443/"));
  EXPECT_NE(HostKeyOf("http://a.example/x"), HostKeyOf("https://a.example/x"));
  EXPECT_NE(HostKeyOf("http://a.example/x"), HostKeyOf("http://a.example:8080/x"));
  EXPECT_NE(HostKeyOf("http://a.example/x"), HostKeyOf("http://b.example/x"));
}

}  // namespace
}  // namespace pictavo
