#include "app/browse/category_browser.h"

#include <commctrl.h>

#include <thread>
#include <vector>

#include "app/browse/list_page_parser.h"
#include "app/browse/set_page_parser.h"
#include "app/pages/category_page.h"
#include "app/pages/control_text.h"
#include "app/pages/preview_box.h"
#include "app/ui/ui_task.h"
#include "web/text/gbk_wide.h"

namespace pictavo {
namespace {

std::string PageMessage(int pageNumber) {
  return WideToGbk(L"提示：当前为第") + std::to_string(pageNumber) + WideToGbk(L"页！");
}

void FillSetList(HWND list, const std::vector<SetRow>& rows) {
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::wstring number = std::to_wstring(i + 1);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = number.data();
    const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    std::wstring title = GbkToWide(rows[i].title);
    std::wstring address = GbkToWide(rows[i].address);
    ListView_SetItemText(list, row, 1, title.data());
    ListView_SetItemText(list, row, 2, address.data());
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

}  // namespace

CategoryBrowser::CategoryBrowser(BrowserServices services, std::shared_ptr<ActivePage> activePage)
    : services_(std::make_shared<const BrowserServices>(std::move(services))),
      activePage_(std::move(activePage)),
      previewGeneration_(std::make_shared<std::uint64_t>(0)) {}

void CategoryBrowser::ShowPageNumber(int pageNumber) {
  if (services_->setStatus) services_->setStatus(PageMessage(pageNumber));
}

void CategoryBrowser::OnFetch(CategoryPage& page) {
  const auto generation = activePage_->StartListing(page.SetList(), page.PictureList(), page.DownloadButton(),
                                                    page.BaseAddress());
  EnableWindow(page.PrevPageButton(), FALSE);
  StartListWorker(generation, page.BaseAddress(), page.SetList());
  ShowPageNumber(1);
}

void CategoryBrowser::OnNextPage(CategoryPage& page) {
  int number = 0;
  std::string address;
  std::uint64_t generation = 0;
  if (!activePage_->MovePage(+1, &number, &address, &generation)) return;  // nothing listed yet
  EnableWindow(page.PrevPageButton(), TRUE);
  StartListWorker(generation, address, static_cast<HWND>(activePage_->Get().setList));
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
  if (number == 1) EnableWindow(page.PrevPageButton(), FALSE);
  StartListWorker(generation, address, static_cast<HWND>(activePage_->Get().setList));
  ShowPageNumber(number);
}

void CategoryBrowser::StartListWorker(std::uint64_t generation, std::string address, HWND setList) {
  std::thread([services = services_, active = activePage_, generation, address = std::move(address), setList] {
    const std::string page = services->fetchText ? services->fetchText(address) : std::string();
    auto rows = ParseListPage(page, services->origin);
    PostUiTask([active, generation, setList, rows = std::move(rows)] {
      if (!active->IsCurrentListing(generation) || !IsWindow(setList)) return;  // a newer listing won
      FillSetList(setList, rows);
    });
  }).detach();
}

void CategoryBrowser::OnSetRowFocused(CategoryPage&) {
  const ActivePageSnapshot active = activePage_->Get();
  if (active.pageNumber < 1) return;  // before the first "获取" there is no context
  const HWND setList = static_cast<HWND>(active.setList);
  const HWND pictureList = static_cast<HWND>(active.pictureList);
  const int row = ListView_GetNextItem(setList, -1, LVNI_SELECTED);
  const std::string address = row >= 0 ? WideToGbk(ListViewCellText(setList, row, 2)) : std::string();
  const auto generation = activePage_->StartSetView();
  std::thread([services = services_, active = activePage_, generation, address, pictureList] {
    const std::string page = address.empty() ? std::string() : services->fetchText(address);
    auto pictures = ParsePictureAddresses(page);
    PostUiTask([services, active, generation, pictureList, pictures = std::move(pictures)] {
      if (!active->IsCurrentSetView(generation) || !IsWindow(pictureList)) return;
      SendMessageW(pictureList, WM_SETREDRAW, FALSE, 0);
      SendMessageW(pictureList, LB_RESETCONTENT, 0, 0);
      for (const std::string& picture : pictures) {
        const std::wstring text = GbkToWide(picture);
        SendMessageW(pictureList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      SendMessageW(pictureList, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(pictureList, nullptr, TRUE);
      const auto count = SendMessageW(pictureList, LB_GETCOUNT, 0, 0);
      if (services->setStatus) {
        services->setStatus(WideToGbk(L"提示：获取到") + std::to_string(count) + WideToGbk(L"张照片！"));
      }
    });
  }).detach();
}

void CategoryBrowser::OnPictureSelected(CategoryPage& page) {
  const HWND list = page.PictureList();
  const HWND box = page.PreviewBox();
  const auto index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const std::string address = index == LB_ERR ? std::string() : WideToGbk(ListBoxItemText(list, static_cast<int>(index)));
  const std::uint64_t generation = ++*previewGeneration_;
  if (address.empty()) {
    SetPreviewPicture(box, {});
    return;
  }
  // The picture loads on a worker so the window keeps answering; the last selection wins.
  std::thread([services = services_, latest = previewGeneration_, generation, address, box] {
    Bytes bytes = services->fetchBytes ? services->fetchBytes(address) : Bytes();
    PostUiTask([latest, generation, box, bytes = std::move(bytes)] {
      if (*latest != generation || !IsWindow(box)) return;
      SetPreviewPicture(box, bytes);
    });
  }).detach();
}

}  // namespace pictavo
