// Filling a category page's set list with a big list page: rows per second the way the
// list was filled before (a report list view, one inserted item and two cell texts per
// row, redraw off) and the way the page fills it now (a virtual list that asks for the
// cells it shows, made from the listed sets' GBK text as a list page gives it), each until
// the list has painted once.
//
// Usage: list_fill_bench [ROWS]   (default 5000)

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/pages/category_page.h"
#include "base/gbk_wide.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void Report(const char* how, int rows, double seconds) {
  std::printf("%-44s %6d rows %9.1f ms %12.0f rows/s\n", how, rows, seconds * 1e3, rows / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pictavo;
  const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
  std::vector<CategoryPage::SetListRow> cells;
  std::vector<CategoryPage::SetListEntry> sets;
  for (int i = 0; i < rows; ++i) {
    cells.push_back({std::to_wstring(i + 1), L"［唯美］女生头像（12张） " + std::to_wstring(i),
                     L"http://127.0.0.1:8931/qqtouxiang/nvsheng/" + std::to_wstring(2000 + i) + L".html"});
    sets.push_back({WideToGbk(cells.back()[1]), WideToGbk(cells.back()[2])});
  }

  CategoryPage page(L"bench", "http://127.0.0.1:8931/qqtouxiang/", {});
  ShowWindow(page.Window(), SW_SHOWNA);
  UpdateWindow(page.Window());

  // Before: the same list view as the page's, but holding its own items.
  const HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 8, 8, 312,
                                    168, page.Window(), nullptr, GetModuleHandleW(nullptr), nullptr);
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = 100;
    column.iSubItem = i;
    ListView_InsertColumn(list, i, &column);
  }
  auto start = Clock::now();
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < rows; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = cells[i][0].data();
    const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    ListView_SetItemText(list, row, 1, cells[i][1].data());
    ListView_SetItemText(list, row, 2, cells[i][2].data());
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
  Report("inserted items, redraw off (before)", rows, Seconds(start));
  DestroyWindow(list);

  // After: the page's virtual list.
  start = Clock::now();
  page.SetListedSets(sets);
  UpdateWindow(page.SetList());
  Report("virtual list (now)", ListView_GetItemCount(page.SetList()), Seconds(start));
  return 0;
}
