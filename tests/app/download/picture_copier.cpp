// Copies the picture "http://h/a.jpg", recorded as saved in the program folder's "乙", into
// its "甲" as a set's save does, saying when the copy begins, so that a test can kill it at
// any moment of the copy and of the picture's end: tests/app/download/picture_plan_test.cpp.
#include <windows.h>

#include <string>

#include "app/download/download_archive.h"
#include "app/download/picture_plan.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring folder = argv[1];
  pictavo::DownloadArchive archive(folder);
  const pictavo::PicturePlan plan = pictavo::PlanFromArchive(archive, "http://h/a.jpg", folder + L"/\u7532", true);
  if (plan.skip || plan.copyFrom.empty()) return 3;
  const HANDLE begun = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (begun == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(begun);
  return pictavo::CopySavedPicture(archive, "http://h/a.jpg", plan, folder + L"/\u7532\\1.jpg") ? 0 : 1;
}
