#pragma once
// The commands of a category page's two menus, as WM_COMMAND brings them to the page
// (with no control window beside them).

namespace pictavo {

enum PageMenuCommand : int {
  kDownloadOneCommand = 201,  // the picture list's "下载"
  kDownloadSetCommand,        // the set list's "下载此套图"
  kDownloadPageCommand,       // the set list's "下载本页全部套图"
  kDownloadCategoryCommand,   // the set list's "下载本分类全部套图"
};

}  // namespace pictavo
