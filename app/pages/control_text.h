#pragma once
// Reading the texts of the page controls (UI thread).

#include <windows.h>

#include <string>

namespace pictavo {

std::wstring WindowTextOf(HWND window);
// A list view cell; empty when the row or column is not there.
std::wstring ListViewCellText(HWND list, int row, int column);
// A list box item; empty when the index is not there.
std::wstring ListBoxItemText(HWND list, int index);

}  // namespace pictavo
