#include "app/browse/category_browser.h"

#include <commctrl.h>

#include <vector>

#include "app/browse/list_page_parser.h"
#include "app/browse/set_page_parser.h"
#include "app/pages/category_page.h"
#include "app/pages/control_text.h"
#include "app/pages/preview_box.h"
#include "base/ui_task.h"
#include "base/gbk_wide.h"

namespace pictavo {
namespace {

std::string PageMessage(int pageNumber) {
  return WideToGbk(L"提示：当前为第") + std::to_string(pageNumber) + WideToGbk(L"页！");
}

void FillSetList(HWND list, const std::vector<SetRow>& rows) {
  CategoryPage* page = CategoryPage::FromSetList(list);
  if (!page) return;
  std::vector<CategoryPage::SetRow> cells;
  cells.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    cells.push_back({std::to_wstring(i + 1), GbkToWide(rows[i].title), GbkToWide(rows[i].address)});
  }
  page->SetRows(std::move(cells));
}

void FillPictureList(HWND list, const std::vector<std::string>& pictures) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& picture : pictures) {
    const std::wstring text = GbkToWide(picture);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

std::string FetchFailedMessage() { return WideToGbk(L"提示：获取失败！"); }
std::string CannotStartMessage() { return WideToGbk(L"提示：无法启动获取，请稍后再试！"); }

CategoryBrowser::CategoryBrowser(BrowserServices services, std::shared_ptr<ActivePage> activePage)
    : services_(std::make_shared<const BrowserServices>(std::move(services))),
      activePage_(std::move(activePage)),
      previewGenerations_(std::make_shared<std::map<HWND, std::uint64_t>>()),
      workers_(services_->startThread) {}

void CategoryBrowser::SetStatus(const std::string& text) const {
  if (services_->setStatus) services_->setStatus(text);
}

void CategoryBrowser::ShowPageNumber(int pageNumber) { SetStatus(PageMessage(pageNumber)); }

bool CategoryBrowser::Stop(std::chrono::milliseconds wait) { return workers_.Stop(wait); }

void CategoryBrowser::OnFetch(CategoryPage& page) {
  const auto generation = activePage_->StartListing(page.SetList(), page.PictureList(), page.DownloadButton(),
                                                    page.BaseAddress());
  EnableWindow(page.PrevPageButton(), FALSE);
  if (!StartListWorker(generation, page.BaseAddress(), page.SetList())) {
    SetStatus(CannotStartMessage());
    return;
  }
  ShowPageNumber(1);
}

void CategoryBrowser::OnNextPage(CategoryPage& page) {
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  if (!activePage_->MovePage(+1, &number, &address, &generation)) return;  // nothing listed yet
  if (!StartListWorker(generation, address, static_cast<HWND>(activePage_->Get().setList))) {
    activePage_->MovePage(-1, &number, &address, &generation);  // still on the page it was on
    SetStatus(CannotStartMessage());
    return;
  }
  EnableWindow(page.PrevPageButton(), TRUE);
  ShowPageNumber(number);
}

void CategoryBrowser::OnPreviousPage(CategoryPage& page) {
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  if (!activePage_->MovePage(-1, &number, &address, &generation)) {
    // Already at page 1 (the listing was restarted from another page): nothing to go back to.
    if (activePage_->Get().pageNumber == 1) EnableWindow(page.PrevPageButton(), FALSE);
    return;
  }
  if (!StartListWorker(generation, address, static_cast<HWND>(activePage_->Get().setList))) {
    activePage_->MovePage(+1, &number, &address, &generation);
    SetStatus(CannotStartMessage());
    return;
  }
  if (number == 1) EnableWindow(page.PrevPageButton(), FALSE);
  ShowPageNumber(number);
}

bool CategoryBrowser::StartListWorker(std::uint64_t generation, std::string address, HWND setList) {
  return workers_.Start([services = services_, active = activePage_, generation, address = std::move(address),
                         setList](std::shared_ptr<const StopMark> stop) {
    std::optional<std::string> page = services->fetchText ? services->fetchText(address) : std::nullopt;
    if (stop->Raised()) return;  // the program is leaving: nothing is shown any more
    std::optional<std::vector<SetRow>> rows;
    if (page) rows = ParseListPage(*page, services->origin);
    PostUiTask([services, active, stop, generation, setList, rows = std::move(rows)] {
      if (stop->Raised() || !active->IsCurrentListing(generation) || !IsWindow(setList)) return;
      FillSetList(setList, rows ? *rows : std::vector<SetRow>());
      if (!rows && services->setStatus) services->setStatus(FetchFailedMessage());
    });
  });
}

void CategoryBrowser::OnSetRowFocused(CategoryPage&) {
  const ActivePageSnapshot active = activePage_->Get();
  if (active.pageNumber < 1) return;  // before the first "获取" there is no context
  const HWND setList = static_cast<HWND>(active.setList);
  const HWND pictureList = static_cast<HWND>(active.pictureList);
  const int row = ListView_GetNextItem(setList, -1, LVNI_SELECTED);
  const std::string address = row >= 0 ? WideToGbk(ListViewCellText(setList, row, 2)) : std::string();
  const auto generation = activePage_->StartSetView();
  const bool started = workers_.Start([services = services_, active = activePage_, generation, address,
                                       pictureList](std::shared_ptr<const StopMark> stop) {
    std::optional<std::string> page;
    if (address.empty()) {
      page = std::string();
    } else if (services->fetchText) {
      page = services->fetchText(address);
    }
    if (stop->Raised()) return;
    std::optional<std::vector<std::string>> pictures;
    if (page) pictures = ParsePictureAddresses(*page);
    PostUiTask([services, active, stop, generation, pictureList, pictures = std::move(pictures)] {
      if (stop->Raised() || !active->IsCurrentSetView(generation) || !IsWindow(pictureList)) return;
      FillPictureList(pictureList, pictures ? *pictures : std::vector<std::string>());
      if (!services->setStatus) return;
      if (!pictures) {
        services->setStatus(FetchFailedMessage());
        return;
      }
      const auto count = SendMessageW(pictureList, LB_GETCOUNT, 0, 0);
      services->setStatus(WideToGbk(L"提示：获取到") + std::to_string(count) + WideToGbk(L"张照片！"));
    });
  });
  if (!started) SetStatus(CannotStartMessage());
}

void CategoryBrowser::OnPictureSelected(CategoryPage& page) {
  const HWND list = page.PictureList();
  const HWND box = page.PreviewBox();
  const auto index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const std::string address = index == LB_ERR ? std::string() : WideToGbk(ListBoxItemText(list, static_cast<int>(index)));
  const std::uint64_t generation = ++(*previewGenerations_)[box];
  if (address.empty()) {
    SetPreviewPicture(box, {});
    return;
  }
  // The picture loads on a worker so the window keeps answering; the last selection on
  // this page wins.
  const bool started = workers_.Start([services = services_, latest = previewGenerations_, generation, address,
                                       box](std::shared_ptr<const StopMark> stop) {
    std::optional<Bytes> bytes = services->fetchBytes ? services->fetchBytes(address) : std::nullopt;
    if (stop->Raised()) return;
    PostUiTask([latest, stop, generation, box, bytes = std::move(bytes)] {
      if (stop->Raised() || (*latest)[box] != generation || !IsWindow(box)) return;
      SetPreviewPicture(box, bytes ? *bytes : Bytes());
    });
  });
  if (!started) SetStatus(CannotStartMessage());
}

}  // namespace pictavo
