// Saving a single picture with the page menu's "下载", against a loopback server.

#include <windows.h>

#include "app/download/downloads.h"
#include "base/gbk_wide.h"
#include "frame/comet_frame.h"
#include "tests/app/main/download_flow_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(DownloadFlowTest, ASinglePictureThatFailsSaysSo) {
  server.Route("/missing.jpg", Reply::Status(404));
  CategoryPage& page = Page(6);
  OpenSetOn(page, L"单张", {server.Url("/missing.jpg")});
  SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  // Waits for the text and for the transfer to go idle, so that the file is not looked for while
  // the download is still at work.
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：下载失败" && !transfer->Busy(); }));
  EXPECT_FALSE(FileExists(SavedFile(programDirectory.Path() + L"\\单张", 1)));
}

// Each title must end up as one folder directly inside the program directory: separators become
// underscores, so "a/b" gives "a_b"; the device name CON gets an underscore; trailing dots, which
// Windows drops from names, are removed; an ordinary title stays whole.
TEST_F(DownloadFlowTest, SinglePictureGoesIntoAFolderMadeSafeFromItsTitle) {
  const struct {
    std::wstring title;
    std::wstring folder;  // inside the program directory
  } cases[] = {
      {L"..\\..\\x", L".._.._x"},
      {L"a/b", L"a_b"},
      {L"CON", L"CON_"},
      {L"点点...", L"点点"},
      {L"可爱 Girl 2012", L"可爱 Girl 2012"},
  };
  CategoryPage& page = Page(5);
  int number = 0;
  for (const auto& c : cases) {
    OpenSetOn(page, c.title, {Address(1)});
    SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
    SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
    // The file number runs on across folders: the fifth title's picture is saved as number 5,
    // though it is the only one in its folder.
    ++number;
    const std::wstring saved = SavedFile(programDirectory.Path() + L"\\" + c.folder, number);
    ASSERT_TRUE(PumpUntil([&] {
      return ReadFileBytes(saved) == pictures[0] && GbkToWide(StatusText()) == L"提示：已下载1张" && !transfer->Busy();
    })) << c.folder;
    // Every case ends with the same status text, so it is cleared here; otherwise the next wait
    // would find its text already there.
    TheCometFrame().SetStatusText(window->Window(), "");
  }
  // Nothing landed beside the program directory.
  EXPECT_FALSE(FileExists(programDirectory.Path() + L"\\..\\x"));

  // With no picture selected the menu item does nothing.
  SendMessageW(page.PictureList(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  // A download started by mistake gets time to show itself before the number is checked; it must
  // still be that of the last case.
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(window->DownloadsOf().FileNumber(), number);
}

TEST_F(DownloadFlowTest, DownloadOneWhileAPictureIsInFlightSaysSoAndTakesNothing) {
  server.Route("/stall.jpg", Reply::Stall());
  CategoryPage& page = Page(4);
  OpenSetOn(page, L"忙", {server.Url("/stall.jpg"), Address(1)});
  SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  // The request has reached the server, so the first picture is surely in flight when the second
  // is asked for.
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/stall.jpg").empty(); }));
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  // No pumping is needed here: SendMessageW returns after the window has handled the command, and
  // the refusal is already in the status line.
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：正在下载，请稍后再试！");
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 1);

  // A set started now does not wait an hour behind the picture that receives nothing.
  StartSet(page, L"后来", {Address(2)});
  // The set's picture gets number 2, since the stalled one took 1 and the refused one took none.
  // Only the set's picture counts as finished.
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 1);
  EXPECT_EQ(ReadFileBytes(SavedFile(programDirectory.Path() + L"\\后来", 2)), pictures[1]);
  EXPECT_FALSE(FileExists(SavedFile(programDirectory.Path() + L"\\忙", 1)));
  EXPECT_TRUE(server.RequestsFor("/p/1.jpg").empty());
}

// "下载" while a stopped batch's picture still arrives is refused without a number; once
// it has arrived (and is counted), "下载" saves.
TEST_F(DownloadFlowTest, DownloadOneAfterAStopWaitsForThePictureStillArriving) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(20000));
  CategoryPage& page = Page(4);
  StartSet(page, L"停后", {server.Url("/slow.jpg"), Address(2)});
  // The stop must come while the first picture is partly received, which the slowed reply leaves
  // time for.
  ASSERT_TRUE(PumpUntil([&] { return Arriving(SavedFile(programDirectory.Path() + L"\\停后", 1)); }));
  Click(page.DownloadButton());
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：正在下载，请稍后再试！");
  // Number 1 belongs to the picture still arriving; the refusal leaves 2 free for the later try.
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 1);
  const std::wstring folder = programDirectory.Path() + L"\\停后";
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy() && GbkToWide(StatusText()) == L"提示：已下载1张"; }));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 1)), pictures[0]);
  PumpFor(std::chrono::milliseconds(100));
  // The second picture is still selected from the refused try, so the same command now saves it,
  // as number 2.
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return FileExists(SavedFile(folder, 2)) && !transfer->Busy(); }));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 2)), pictures[1]);
  // Two files are saved by now, yet the count stays at 1: the picture saved on its own does not
  // add to it.
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 1);
}

}  // namespace
}  // namespace pictavo::testing
