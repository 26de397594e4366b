// A saved set's folder in Explorer: with its first picture selected where the picture is
// there, the folder alone where it is not, and nothing at all where the folder has gone.
// The shell stands in for itself here: the real one would leave Explorer windows on the
// tests' screen.

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/open_folder.h"
#include "base/long_path.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::RemoveTree;
using testing::WriteFileBytes;

std::wstring PathOf(PCIDLIST_ABSOLUTE list) {
  wchar_t path[MAX_PATH] = {};
  return SHGetPathFromIDListW(list, path) ? std::wstring(path) : L"(no path)";
}

// What the shell was asked, as paths.
struct RecordingShell {
  std::vector<std::wstring> selected;  // "folder | item"
  std::vector<std::wstring> opened;
  HRESULT selectAnswer = S_OK;
  bool openAnswer = true;

  FolderShell Shell() {
    FolderShell shell;
    shell.openSelecting = [this](PCIDLIST_ABSOLUTE folder, PCUITEMID_CHILD item) {
      PIDLIST_ABSOLUTE whole = ILCombine(folder, item);
      selected.push_back(PathOf(folder) + L" | " + PathOf(whole));
      ILFree(whole);
      return selectAnswer;
    };
    shell.open = [this](const std::wstring& folder) {
      opened.push_back(folder);
      return openAnswer;
    };
    return shell;
  }
};

TEST(OpenFolderTest, TheFirstPictureSelectedTheFolderAloneOrNothing) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // A set's folder as the program makes it: program folder + "/" + name; named outside GBK.
  const std::wstring program =
      std::wstring(temp) + L"pictavo-open \uD55C\uAE00 " + std::to_wstring(GetCurrentProcessId());
  const std::wstring folder = program + L"\\可爱";
  const std::wstring picture = folder + L"\\转载注明出处QQ：4827163950（1）.jpg";
  ASSERT_TRUE(CreateDirectoryW(program.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  WriteFileBytes(picture, "jpeg");
  WriteFileBytes(program + L"\\other.jpg", "jpeg");
  CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
  WriteFileBytes(program + L"\\a file", "x");
  const std::wstring selectedPicture = folder + L" | " + picture;

  struct Case {
    const char* what;
    std::wstring folder, file;
    HRESULT selectAnswer;
    bool openAnswer;
    FolderOpened result;
    std::vector<std::wstring> selected, opened;
  };
  const Case cases[] = {
      {"the first picture selected", folder, picture, S_OK, true, FolderOpened::kSelected, {selectedPicture}, {}},
      {"paths made with \"/\"",
       program + L"/可爱",
       program + L"/可爱\\转载注明出处QQ：4827163950（1）.jpg",
       S_OK,
       true,
       FolderOpened::kSelected,
       {selectedPicture},
       {}},
      {"paths in the long form",
       LongPathForm(folder),
       LongPathForm(picture),
       S_OK,
       true,
       FolderOpened::kSelected,
       {selectedPicture},
       {}},
      {"the picture deleted: the folder alone",
       folder,
       folder + L"\\转载注明出处QQ：4827163950（2）.jpg",
       S_OK,
       true,
       FolderOpened::kOpened,
       {},
       {folder}},
      {"no picture named", folder, L"", S_OK, true, FolderOpened::kOpened, {}, {folder}},
      {"a picture outside the folder",
       folder,
       program + L"\\other.jpg",
       S_OK,
       true,
       FolderOpened::kOpened,
       {},
       {folder}},
      {"a folder in the picture's place", folder, folder + L"\\sub", S_OK, true, FolderOpened::kOpened, {}, {folder}},
      {"a shell that cannot select",
       folder,
       picture,
       E_NOTIMPL,
       true,
       FolderOpened::kOpened,
       {selectedPicture},
       {folder}},
      {"a shell that can show nothing",
       folder,
       picture,
       E_FAIL,
       false,
       FolderOpened::kFailed,
       {selectedPicture},
       {folder}},
      {"the folder deleted",
       program + L"\\已删除",
       program + L"\\已删除\\1.jpg",
       S_OK,
       true,
       FolderOpened::kFolderGone,
       {},
       {}},
      {"a file where the folder was", program + L"\\a file", L"", S_OK, true, FolderOpened::kFolderGone, {}, {}},
      {"no folder named", L"", L"", S_OK, true, FolderOpened::kFolderGone, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingShell shell;
    shell.selectAnswer = c.selectAnswer;
    shell.openAnswer = c.openAnswer;
    EXPECT_EQ(OpenFolderSelecting(c.folder, c.file, shell.Shell()), c.result);
    EXPECT_EQ(shell.selected, c.selected);
    EXPECT_EQ(shell.opened, c.opened);
  }
  RemoveTree(program);
}

}  // namespace
}  // namespace pictavo
