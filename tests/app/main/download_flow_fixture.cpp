/*
 * Watches a download from outside, through the partial file on disk and the state of the window
 * and its queue. Waiting pumps messages until the batch has settled, and a timeout reports the
 * counters reached.
 */
#include "tests/app/main/download_flow_fixture.h"

#include "app/download/downloads.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {

bool Arriving(const std::wstring& savedFile) { return SizeOf(savedFile + L".part") > 0; }

::testing::AssertionResult DownloadFlowTest::WaitForCompletion(CategoryPage& page, const std::wstring& status) {
  // The status text may remain from an earlier batch, so the button and queue must be idle as
  // well.
  if (PumpUntil([&] {
        return GbkToWide(StatusText()) == status && WindowText(page.DownloadButton()) == L"开始下载" &&
               !window->DownloadsOf().BatchRunning();
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "batch not finished: ended " << window->DownloadsOf().FinishedCount()
                                       << ", file number " << window->DownloadsOf().FileNumber() << ", status "
                                       << GbkToWide(StatusText()).size() << " chars, service busy " << transfer->Busy()
                                       << ", requests " << server.Requests().size();
}

}  // namespace pictavo::testing
