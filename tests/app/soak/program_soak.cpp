// The main window in process against the demo site, batch after batch: "获取", a set of
// 12 pictures saved, a page forward and back. After each batch the process's handles,
// GDI and USER objects, threads and private bytes are counted; none may keep growing.
// PICTAVO_SOAK_BATCHES sets the number of batches (default 100).
// With PICTAVO_SOAK_CATEGORY_PAGES (a demo site run with as many --list-pages), the
// second run saves a whole category with "下载本分类全部套图" instead, counted after its
// pages 1, 10, 25 and the last: the objects must stay put, the memory may grow only
// with the queue's rows, which stay until they are cleared.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/pages/page_menu_commands.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/soak/process_counts.h"
#include "base/gbk_wide.h"
#include "base/utf8_wide.h"

namespace pictavo::testing {
namespace {

int CategoryPages() {
  const char* text = std::getenv("PICTAVO_SOAK_CATEGORY_PAGES");
  return text ? std::atoi(text) : 0;
}

int Batches() {
  const char* text = std::getenv("PICTAVO_SOAK_BATCHES");
  const int batches = text ? std::atoi(text) : 100;
  return batches > 0 ? batches : 100;
}

// The saved folders go after each batch, so that every batch saves into a fresh folder.
void RemoveSubfolders(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> folders;
  do {
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
      folders.push_back(directory + L"\\" + name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& folder : folders) RemoveTree(folder);
}

class ProgramSoak : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartOnDemoSite();
  }

  ::testing::AssertionResult Batch(CategoryPage& page) {
    ListView_DeleteAllItems(page.SetList());
    Click(page.FetchButton());
    if (!PumpUntil(
            [&] { return Rows(page) == 10 && ListViewCell(page.SetList(), 0, 1) == L"［唯美］女生头像（12张）"; })) {
      return ::testing::AssertionFailure() << "list page 1 did not arrive";
    }
    FocusRow(page, 0);
    if (!PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：获取到12张照片！"; })) {
      return ::testing::AssertionFailure() << "the set's 12 pictures were not listed";
    }
    Click(page.DownloadButton());
    if (!PumpUntil(
            [&] {
              return GbkToWide(StatusText()) == L"提示：下载已完成！" &&
                     WindowText(page.DownloadButton()) == L"开始下载";
            },
            std::chrono::seconds(60))) {
      return ::testing::AssertionFailure() << "the batch did not finish";
    }
    Click(page.NextPageButton());
    if (!PumpUntil([&] { return Rows(page) == 9; }))
      return ::testing::AssertionFailure() << "list page 2 did not arrive";
    Click(page.PrevPageButton());
    if (!PumpUntil([&] { return Rows(page) == 10; }))
      return ::testing::AssertionFailure() << "list page 1 did not come back";
    RemoveSubfolders(programDirectory.Path());
    return ::testing::AssertionSuccess();
  }
};

double Mean(const std::vector<ProcessCounts>& counts, std::size_t from, std::size_t to,
            std::size_t ProcessCounts::*field) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(counts[i].*field);
  return sum / static_cast<double>(to - from);
}

TEST_F(ProgramSoak, CountsStayFlatOverManyBatches) {
  CategoryPage& page = Page(1);  // 女生头像: list pages of 10 and 9 sets, the first set of 12 pictures
  const int batches = Batches();
  std::printf("soak start: %s\n", CountProcess().Line().c_str());
  std::vector<ProcessCounts> counts;
  counts.reserve(static_cast<std::size_t>(batches));  // its own growth would show in the heap figure
  for (int batch = 1; batch <= batches; ++batch) {
    ASSERT_TRUE(Batch(page)) << "batch " << batch;
    PumpFor(std::chrono::milliseconds(300));  // lets finished workers and late paints end
    counts.push_back(CountProcess());
    std::printf("soak batch %d: %s\n", batch, counts.back().Line().c_str());
    std::fflush(stdout);
  }
  // The batches just after the warm-up (in which caches, pools and the first paints
  // settle) against the last ones, ten each in a full run: growth beyond a few objects, or
  // beyond 2 MB of private memory or 256 KB of heap blocks, is a leak of about one thing
  // every few batches.
  const std::size_t n = counts.size();
  const std::size_t window = std::clamp<std::size_t>(n / 3, 1, 10);
  const auto grown = [&](std::size_t ProcessCounts::*field) {
    return Mean(counts, n - window, n, field) - Mean(counts, window, 2 * window, field);
  };
  EXPECT_LE(grown(&ProcessCounts::handles), 3.0);
  EXPECT_LE(grown(&ProcessCounts::gdiObjects), 3.0);
  EXPECT_LE(grown(&ProcessCounts::userObjects), 1.0);
  EXPECT_LE(grown(&ProcessCounts::threads), 1.0);
  EXPECT_LE(grown(&ProcessCounts::privateBytes), 2.0 * 1024 * 1024);
  EXPECT_LE(grown(&ProcessCounts::heapBytes), 256.0 * 1024);
}

TEST_F(ProgramSoak, CountsStayFlatOverAWholeCategory) {
  const int pages = CategoryPages();
  if (pages < 25) GTEST_SKIP() << "no long category (PICTAVO_SOAK_CATEGORY_PAGES; scripts/soak category)";
  CategoryPage& page = Page(1);
  Click(page.FetchButton());
  ASSERT_TRUE(PumpUntil([&] { return Rows(page) > 0; })) << "list page 1 did not arrive";
  PumpFor(std::chrono::milliseconds(300));
  const ProcessCounts start = CountProcess();
  std::printf("soak category start: %s\n", start.Line().c_str());
  SendMessageW(page.Window(), WM_COMMAND, MAKEWPARAM(kDownloadCategoryCommand, 0), 0);

  // Each page's sets join the queue in one go, so a step in the rows is a page; a page is
  // through once all its sets and those before have ended.
  const int marks[] = {1, 10, 25, pages};
  size_t nextMark = 0;
  std::vector<size_t> pageEnds;  // rows queued once each page had come
  struct Mark {
    int page;
    size_t sets;
    int64_t saved;  // pictures
    ProcessCounts counts;
  };
  std::vector<Mark> counted;
  Downloads& downloads = window->DownloadsOf();
  const bool ended = PumpUntil(
      [&] {
        const QueueSnapshot snapshot = downloads.Snapshot();
        if (snapshot.rows.size() > (pageEnds.empty() ? 0 : pageEnds.back())) pageEnds.push_back(snapshot.rows.size());
        size_t through = 0;
        while (through < snapshot.rows.size() && QueueSetFinished(snapshot.rows[through].state)) ++through;
        while (nextMark < std::size(marks) && static_cast<size_t>(marks[nextMark]) <= pageEnds.size() &&
               through >= pageEnds[static_cast<size_t>(marks[nextMark]) - 1]) {
          int64_t saved = 0;
          for (const QueueRow& row : snapshot.rows) saved += row.saved;
          counted.push_back({marks[nextMark], snapshot.rows.size(), saved, CountProcess()});
          std::printf("soak category page %d (%zu sets queued, %zu through): %s\n", marks[nextMark],
                      snapshot.rows.size(), through, counted.back().counts.Line().c_str());
          std::fflush(stdout);
          ++nextMark;
        }
        return !window->CategoryDownloadOf().Walking() && !downloads.BatchRunning();
      },
      std::chrono::minutes(20));
  std::printf("soak category end: %s; status %s\n", ended ? "ended" : "still running",
              WideToUtf8(GbkToWide(StatusText())).c_str());
  ASSERT_TRUE(ended) << "the category was not saved within 20 minutes";
  ASSERT_EQ(static_cast<int>(pageEnds.size()), pages) << "pages whose sets joined the queue";
  ASSERT_EQ(counted.size(), std::size(marks));
  const QueueSnapshot last = downloads.Snapshot();
  EXPECT_TRUE(std::all_of(last.rows.begin(), last.rows.end(), [](const QueueRow& row) {
    return row.state == QueueSetState::kDone;
  })) << "every set saved";

  // From page 10 to the last: the objects stay put; the memory grows by the rows queued
  // meanwhile (a row's strings, its pictures' addresses and outcomes: about 2 KB a set of
  // 10) and the record of the pictures saved (about 340 bytes each), and no more.
  const Mark& from = counted[1];
  const Mark& to = counted.back();
  const double sets = static_cast<double>(to.sets - from.sets);
  const double pictures = static_cast<double>(to.saved - from.saved);
  const double allowed = 3072.0 * sets + 512.0 * pictures;
  const double spanned = static_cast<double>(to.page - from.page);
  const auto grown = [&](std::size_t ProcessCounts::*field) {
    return static_cast<double>(to.counts.*field) - static_cast<double>(from.counts.*field);
  };
  std::printf(
      "soak category, pages %d to %d (%.0f sets, %.0f pictures): per page %.2f handles, %.2f threads, "
      "%.0f private bytes, %.0f heap bytes; per set %.0f heap bytes\n",
      from.page, to.page, sets, pictures, grown(&ProcessCounts::handles) / spanned,
      grown(&ProcessCounts::threads) / spanned, grown(&ProcessCounts::privateBytes) / spanned,
      grown(&ProcessCounts::heapBytes) / spanned, grown(&ProcessCounts::heapBytes) / sets);
  EXPECT_LE(grown(&ProcessCounts::handles), 3.0);
  EXPECT_LE(grown(&ProcessCounts::gdiObjects), 3.0);
  EXPECT_LE(grown(&ProcessCounts::userObjects), 1.0);
  EXPECT_LE(grown(&ProcessCounts::threads), 1.0);
  EXPECT_LE(grown(&ProcessCounts::heapBytes), 256.0 * 1024 + allowed);
  EXPECT_LE(grown(&ProcessCounts::privateBytes), 2.0 * 1024 * 1024 + allowed);
}

}  // namespace
}  // namespace pictavo::testing
