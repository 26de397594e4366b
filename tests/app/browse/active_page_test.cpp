/*
 * Checks how ActivePage keeps the page number, the page address and the generation of the current
 * listing in step. StartListing opens page 1 and returns a generation; MovePage steps from there,
 * and its result tells whether it moved. A later listing or move makes an earlier generation
 * stale, which IsCurrentListing reports.
 */
#include "app/browse/active_page.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

const std::string kBase = "http://127.0.0.1:8931/qqtouxiang/nvsheng/";

TEST(ActivePage, PagingBeforeTheFirstFetchDoesNothing) {
  ActivePage active;
  int number = -1;
  std::string address = "unchanged";
  std::uint64_t generation = 0;
  EXPECT_FALSE(active.MovePage(+1, &number, &address, &generation));
  EXPECT_FALSE(active.MovePage(-1, &number, &address, &generation));
  EXPECT_EQ(number, -1);
  EXPECT_EQ(address, "unchanged");
  EXPECT_EQ(active.Get().pageNumber, 0);
}

TEST(ActivePage, PagesForwardAndBackAndNeverBelowOne) {
  ActivePage active;
  const auto first = active.StartListing(nullptr, kBase);
  EXPECT_EQ(active.Get().pageAddress, kBase);
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  // Page 1 is the bare base address, so the step back from 2 must give kBase and not list_1.html.
  const struct {
    int delta;
    bool moves;
    int number;
    std::string address;
  } steps[] = {
      {+1, true, 2, kBase + "list_2.html"},
      {+1, true, 3, kBase + "list_3.html"},
      {-1, true, 2, kBase + "list_2.html"},
      {-1, true, 1, kBase},
      {-1, false, 1, kBase},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(active.MovePage(step.delta, &number, &address, &generation), step.moves);
    EXPECT_EQ(active.Get().pageNumber, step.number);
    EXPECT_EQ(active.Get().pageAddress, step.address);
  }
  // The last step was refused at page 1. That the generation in hand is still current shows that a
  // refused move does not make the rows already asked for stale.
  EXPECT_GT(generation, first);
  EXPECT_TRUE(active.IsCurrentListing(generation));
  EXPECT_FALSE(active.IsCurrentListing(first));  // an older listing's rows are dropped
}

TEST(ActivePage, FetchRestartsAtPageOne) {
  ActivePage active;
  active.StartListing(nullptr, kBase);
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  active.MovePage(+1, &number, &address, &generation);
  active.StartListing(nullptr, "http://h/qqtouxiang/");
  EXPECT_EQ(active.Get().pageNumber, 1);
  EXPECT_EQ(active.Get().pageAddress, "http://h/qqtouxiang/");
  EXPECT_FALSE(active.IsCurrentListing(generation));
}

}  // namespace
}  // namespace pictavo
