#include "tests/app/main/download_flow_fixture.h"

#include "app/download/downloads.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {

bool Arriving(const std::wstring& savedFile) { return SizeOf(savedFile + L".part") > 0; }

void DownloadFlowTest::SetUp() {
  ProgramTest::SetUp();
  ASSERT_TRUE(server.Listening());
  for (int i = 1; i <= 5; ++i) {
    pictures.push_back(PictureBytes(static_cast<char>('a' + i), 20000 + 997 * i));
    server.Route("/p/" + std::to_string(i) + ".jpg", Reply::File(pictures.back()));
  }
  StartProgram();
}

std::string DownloadFlowTest::Address(int i) const { return server.Url("/p/" + std::to_string(i) + ".jpg"); }

::testing::AssertionResult DownloadFlowTest::WaitForCompletion(CategoryPage& page, const std::wstring& status) {
  if (PumpUntil([&] {
        return GbkToWide(StatusText()) == status && WindowText(page.DownloadButton()) == L"开始下载" &&
               !window->DownloadsOf().BatchRunning();
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "batch not finished: ended " << window->DownloadsOf().FinishedCount()
                                       << ", file number " << window->DownloadsOf().FileNumber() << ", status "
                                       << GbkToWide(StatusText()).size() << " chars, service busy "
                                       << transfer->Busy() << ", requests " << server.Requests().size();
}

}  // namespace pictavo::testing
