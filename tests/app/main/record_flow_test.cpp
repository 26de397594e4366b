// The record of saved pictures as a user meets it: a second copy of the program in another
// folder saves for itself, a copied folder keeps its record, an earlier version's record
// is taken over, a set saved after "下载" took one of its pictures gets that picture too,
// and a picture the set page spells twice is fetched once.

#include <windows.h>

#include "app/download/download_archive.h"
#include "app/download/downloads.h"
#include "app/download/archive_lines.h"
#include "app/main/main_menu.h"
#include "base/gbk_wide.h"
#include "base/utf8_wide.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

constexpr UINT kDownloadOneCommand = 201;  // the page menu's "下载"

using RecordFlowTest = QueueTest;

void CopyFiles(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  for (const std::wstring& name : FilesIn(from)) {
    ASSERT_TRUE(CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), TRUE)) << GetLastError();
  }
}

TEST_F(RecordFlowTest, ACopyInAnotherFolderSavesTheSetForItselfAndACopiedFolderSkipsIt) {
  const std::vector<std::string> set = {Address(1), Address(2), Address(3)};
  StartSet(Page(1), L"同套", set);
  ASSERT_TRUE(WaitForEnd(Page(1), L"提示：下载已完成！"));
  StopProgram();

  // Unpacked elsewhere on the same Windows: the same settings, a folder of its own.
  TempFolder second(L"pictavo second copy");
  StartProgram([&](MainWindowSetup& setup) { setup.programDirectory = second.Path(); });
  StartSet(Page(1), L"同套", set);
  EXPECT_TRUE(WaitForEnd(Page(1), L"提示：下载已完成！"));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(ReadFileBytes(SavedFile(second.Path() + L"\\同套", i)), pictures[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(server.RequestsFor("/p/" + std::to_string(i) + ".jpg").size(), 2u) << i;
  }
  StopProgram();

  // The first folder copied whole, its record with it: nothing to fetch.
  TempFolder copy(L"pictavo copied folder");
  CopyFiles(programDirectory.Path(), copy.Path());
  CopyFiles(programDirectory.Path() + L"\\同套", copy.Path() + L"\\同套");
  StartProgram([&](MainWindowSetup& setup) { setup.programDirectory = copy.Path(); });
  StartSet(Page(1), L"同套", set);
  EXPECT_TRUE(WaitForEnd(Page(1), L"提示：下载已完成！跳过3张"));
  EXPECT_EQ(server.Requests().size(), 6u);
  StopProgram();  // before the folders go
}

// The record an earlier version kept beside the settings: this folder's pictures in it
// are skipped, the file itself is left as it was.
TEST_F(RecordFlowTest, TheRecordAnEarlierVersionKeptIsTakenOver) {
  StopProgram();
  const std::wstring folder = programDirectory.Path() + L"/旧套";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::string former = ArchiveHeaderLine();
  for (int i = 1; i <= 2; ++i) {
    WriteFileBytes(SavedFile(folder, i), pictures[static_cast<size_t>(i - 1)]);
    former += SavedLine(Address(i), WideToUtf8(SavedFile(folder, i)),
                        static_cast<int64_t>(pictures[static_cast<size_t>(i - 1)].size()));
  }
  const std::wstring formerFile = systemDirectory.Path() + L"\\" + kDownloadArchiveFileName;
  WriteFileBytes(formerFile, former);
  ASSERT_TRUE(SaveSetInNewRun(2, L"旧套", {Address(1), Address(2), Address(3)}, L"提示：下载已完成！跳过2张"));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(ReadFileBytes(formerFile), former);
  EXPECT_TRUE(FileExists(programDirectory.Path() + L"\\" + kDownloadArchiveFileName));
}

// "下载" saves into the folder of the whole title, the set into the folder of its
// Chinese part: the set's folder gets the picture too, copied rather than fetched again.
TEST_F(RecordFlowTest, ASetSavedAfterDownloadOneTookOneOfItsPicturesHasThemAll) {
  CategoryPage& page = Page(3);
  OpenSetOn(page, L"可爱 Girl 2012", {Address(1), Address(2), Address(3)});
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：已下载1张" && !transfer->Busy(); }));
  ASSERT_EQ(ReadFileBytes(SavedFile(Folder(L"可爱 Girl 2012"), 1)), pictures[1]);

  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  EXPECT_EQ(window->DownloadsOf().Counts().saved, 3);
  EXPECT_EQ(server.RequestsFor("/p/2.jpg").size(), 1u);
  const std::vector<std::wstring> files = FilesIn(Folder(L"可爱"));
  EXPECT_EQ(files.size(), 3u) << Names(files);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"可爱"), 2 + i)), pictures[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"可爱 Girl 2012"), 1)), pictures[1]);

  // The next run finds all three where the set goes.
  StopProgram();
  EXPECT_TRUE(
      SaveSetInNewRun(3, L"可爱 Girl 2012", {Address(1), Address(2), Address(3)}, L"提示：下载已完成！跳过3张"));
}

// The set page names the same picture twice, spelt differently: fetched once, the second
// counted as already in the folder, one picture at a time or two.
TEST_F(RecordFlowTest, APictureSpeltTwoWaysInOneSetIsFetchedOnce) {
  const struct {
    UINT parallel;
    const wchar_t* title;
    int picture;
  } cases[] = {{kParallel1Command, L"两种写法", 1}, {kParallel2Command, L"两种写法二", 3}};
  for (const auto& c : cases) {
    window->RunCommand(c.parallel);
    const std::string digit = std::to_string(c.picture);
    std::string other = Address(c.picture);
    other.replace(0, 4, "HTTP");
    other.replace(other.rfind(digit + ".jpg"), 1, "%3" + digit);
    StartSet(Page(4), c.title, {Address(c.picture), other, Address(c.picture + 1)});
    ASSERT_TRUE(WaitForEnd(Page(4), L"提示：下载已完成！跳过1张"));
    EXPECT_EQ(server.RequestsFor("/p/" + digit + ".jpg").size(), 1u);
    EXPECT_TRUE(server.RequestsFor("/p/%3" + digit + ".jpg").empty());
    EXPECT_EQ(FilesIn(Folder(c.title)).size(), 2u) << Names(FilesIn(Folder(c.title)));
  }
}

// A kill just after a picture took its final name, before its saved line: the record is
// cut back to what the kill left (every line but the saved one), and the next run finds the
// picture saved instead of fetching it again as "(1)". A picture in two ranges (one at a
// time, large) and one whose answer tells no size are never told as a part of known size
// while they arrive. Or the kill came just before the rename: the whole part is there, and
// the next run makes it the picture.
TEST_F(RecordFlowTest, APictureRenamedJustBeforeAKillIsNotFetchedAgain) {
  const std::string large = PictureBytes('k', 40000);
  const std::string small = PictureBytes('q', 9000);
  server.Route("/k/large.jpg", Reply::File(large));
  server.Route("/k/unsized.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + small));
  const struct {
    const wchar_t* title;
    std::string target;
    const std::string& bytes;
    bool beforeRename;
    const wchar_t* status;
  } cases[] = {
      {L"杀在改名后", "/k/large.jpg", large, false, L"提示：下载已完成！跳过1张"},
      {L"杀在改名后二", "/k/unsized.jpg", small, false, L"提示：下载已完成！跳过1张"},
      {L"杀在改名前", "/k/large.jpg", large, true, L"提示：下载已完成！"},
  };
  const std::wstring record = programDirectory.Path() + L"\\" + kDownloadArchiveFileName;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.title));
    StartSet(Page(2), c.title, {server.Url(c.target)});
    ASSERT_TRUE(WaitForEnd(Page(2), L"提示：下载已完成！"));
    const std::wstring saved = SavedFile(Folder(c.title), 1);
    ASSERT_TRUE(ReadFileBytes(saved) == c.bytes);
    StopProgram();
    std::string text = ReadFileBytes(record);
    const size_t line = text.rfind("saved\t");
    ASSERT_NE(line, std::string::npos) << text;
    text.erase(line, text.find('\n', line) + 1 - line);
    WriteFileBytes(record, text);
    if (c.beforeRename) {
      ASSERT_TRUE(MoveFileW(saved.c_str(), (saved + L".part").c_str()));
    }

    EXPECT_TRUE(SaveSetInNewRun(2, c.title, {server.Url(c.target)}, c.status));
    EXPECT_TRUE(ReadFileBytes(saved) == c.bytes);
    EXPECT_EQ(FilesIn(Folder(c.title)).size(), 1u) << Names(FilesIn(Folder(c.title)));
    StopProgram();
    StartProgram();
  }
}

}  // namespace
}  // namespace pictavo::testing
