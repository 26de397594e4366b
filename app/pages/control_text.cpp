/*
 * Each function sizes a buffer, has the control fill it and trims the result to the reported
 * count, leaving no terminator in the returned string.
 */
#include "app/pages/control_text.h"

#include <commctrl.h>

namespace pictavo {

std::wstring WindowTextOf(HWND window) {
  // The extra character holds the terminator; the second resize uses the count actually copied,
  // since the length asked for first may be too high.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ListViewCellText(HWND list, int row, int column) {
  // The list view copies at most cchTextMax characters; grow until the text fits.
  for (size_t capacity = 256;; capacity *= 4) {
    std::wstring text(capacity, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length = static_cast<size_t>(
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    // A count of capacity - 1 may mean a cut text: 255 of 256 retries with 1024. At 1048576 the
    // loop ends and returns what fitted.
    if (length + 1 < capacity || capacity >= (1u << 20)) {
      text.resize(length);
      return text;
    }
  }
}

std::wstring ListBoxItemText(HWND list, int index) {
  const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace pictavo
