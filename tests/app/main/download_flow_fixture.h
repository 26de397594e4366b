#pragma once
// The main window against a loopback server with five pictures, for the tests of saving
// sets and single pictures.

#include <windows.h>

#include <string>
#include <vector>

#include "app/pages/page_menu_commands.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/main/saved_pictures.h"
#include "tests/support/loopback_http_server.h"

namespace pictavo::testing {

// True once the picture's partial file has bytes: it is arriving, and a stop lets it arrive.
bool Arriving(const std::wstring& savedFile);

class DownloadFlowTest : public ServedPicturesTest {
 protected:
  DownloadFlowTest() : ServedPicturesTest(5, 'a', 20000, 997) {}

  ::testing::AssertionResult WaitForCompletion(CategoryPage& page, const std::wstring& status = L"提示：下载已完成！");
};

}  // namespace pictavo::testing
