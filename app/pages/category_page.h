#pragma once
// One category page: the set list, the picture list, the preview box, the usage hint
// and the four buttons, each at a fixed place and size. The page only raises
// events; what they do lives with the listing, set view and download code.

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/base_window.h"
#include "base/gdi_handles.h"

namespace pictavo {

class CategoryPage;

struct CategoryPageEvents {
  std::function<void(CategoryPage&)> fetchClicked;
  std::function<void(CategoryPage&)> previousClicked;
  std::function<void(CategoryPage&)> nextClicked;
  std::function<void(CategoryPage&)> downloadClicked;
  std::function<void(CategoryPage&)> setRowFocused;               // a row became the focused row
  std::function<void(CategoryPage&)> pictureSelected;             // the picture list's selection changed
  std::function<void(CategoryPage&)> downloadOneChosen;           // "下载" from the page menu
  std::function<void(CategoryPage&, int row)> downloadSetChosen;  // "下载此套图" from the set list's menu
  std::function<void(CategoryPage&)> downloadPageChosen;          // "下载本页全部套图" from the set list's menu
  std::function<void(CategoryPage&)> downloadCategoryChosen;  // "下载本分类全部套图" from the set list's menu
};

class CategoryPage : public BaseWindow<CategoryPage> {
 public:
  // Creates the page as an owner-less pop-up window (hidden); the frame makes it a child
  // page later. title is the page title (for the window text), baseAddress the address of
  // list page 1 of the category.
  CategoryPage(const std::wstring& title, std::string baseAddress, CategoryPageEvents events);

  HWND SetList() const { return setList_; }
  HWND PictureList() const { return pictureList_; }
  HWND PreviewBox() const { return previewBox_; }
  HWND FetchButton() const { return fetchButton_; }
  HWND PrevPageButton() const { return prevButton_; }
  HWND NextPageButton() const { return nextButton_; }
  HWND DownloadButton() const { return downloadButton_; }
  HMENU PageMenu() const { return pageMenu_.get(); }
  HMENU SetListMenu() const { return setListMenu_.get(); }
  const std::string& BaseAddress() const { return baseAddress_; }

  // A set as the listing gave it: its title and set page address in the site's own bytes
  // (GBK), which browsing and downloading take as they are; its row shows them converted.
  struct SetListEntry {
    std::string title;
    std::string address;
  };
  // The set list is a virtual list: the page keeps the sets and their rows ("序号",
  // "名称", "地址") and the list asks for the cells it shows, so a page of thousands of
  // sets goes in at once. Replaces every set and clears the selection.
  using SetListRow = std::array<std::wstring, 3>;
  void SetListedSets(std::vector<SetListEntry> sets);
  const std::vector<SetListEntry>& ListedSets() const { return sets_; }
  const SetListEntry* SelectedListedSet() const;  // nullptr when no row is selected
  // The selected row's "名称" / "地址"; empty when no row is selected.
  std::wstring SelectedSetTitle() const;
  std::wstring SelectedSetAddress() const;
  const std::vector<SetListRow>& Rows() const { return rows_; }
  // The set list's menu chose this row (-1: the selected one).
  int MenuRow() const;

  // The picture list: the picture addresses of the open set.
  void SetPictures(const std::vector<std::wstring>& addresses);  // replaces them all
  std::vector<std::wstring> Pictures() const;
  std::optional<std::wstring> SelectedPicture() const;  // nothing when none is selected
  std::optional<int> SelectedPictureIndex() const;      // from 0; nothing when none is selected

  // Shows picture file bytes in the preview box; bytes that are no picture empty it.
  void ShowPreview(const std::string& pictureBytes);

  void EnablePreviousPage(bool enabled);

  enum class DownloadCaption { kStart, kStop };  // "开始下载" / "停止下载"
  DownloadCaption DownloadButtonCaption() const;
  void SetDownloadButtonCaption(DownloadCaption caption);

 private:
  friend BaseWindow;
  static constexpr const wchar_t* kClassName = L"PictavoCategoryPage";
  static void DescribeClass(WNDCLASSW& wc);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(HWND control, int notification);
  LRESULT OnNotify(const NMHDR& header);
  void CreateControls();
  void Raise(const std::function<void(CategoryPage&)>& handler);
  void ShowPageMenu();
  void ShowSetListMenu(int row);
  void DrawUsageLabel(const DRAWITEMSTRUCT& item) const;
  int SelectedRowIndex() const;  // -1: none

  std::string baseAddress_;
  CategoryPageEvents events_;
  HWND setList_ = nullptr;
  HWND pictureList_ = nullptr;
  HWND previewGroup_ = nullptr;
  HWND previewBox_ = nullptr;
  HWND usageLabel_ = nullptr;
  HWND buttonGroup_ = nullptr;
  HWND fetchButton_ = nullptr;
  HWND prevButton_ = nullptr;
  HWND nextButton_ = nullptr;
  HWND downloadButton_ = nullptr;
  MenuHandle pageMenu_;
  MenuHandle setListMenu_;
  int setListMenuRow_ = -1;  // the row the set list's menu was opened on; -1: none
  std::vector<SetListEntry> sets_;
  std::vector<SetListRow> rows_;  // sets_[i]'s cells
};

}  // namespace pictavo
