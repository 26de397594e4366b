// The main window in process against the demo site, batch after batch: "获取", a set of
// 12 pictures saved, a page forward and back. After each batch the process's handles,
// GDI and USER objects, threads and private bytes are counted; none may keep growing.
// PICTAVO_SOAK_BATCHES sets the number of batches (default 100).

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/main/program_fixture.h"
#include "tests/app/soak/process_counts.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {
namespace {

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

}  // namespace
}  // namespace pictavo::testing
