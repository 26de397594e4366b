// Writes two queues in turn into the folder it is given, for ever, so that a test can
// kill it in the middle of any write: tests/app/download/kept_queue_file_test.cpp.
#include <windows.h>

#include "app/download/kept_queue_file.h"
#include "tests/app/download/kept_queue_samples.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  pictavo::KeptQueueFile file(argv[1]);
  file.Read();
  const std::vector<pictavo::KeptSet> first = pictavo::testing::MarkedQueue('a', 1000);
  const std::vector<pictavo::KeptSet> second = pictavo::testing::MarkedQueue('b', 999);
  for (;;) {
    file.Write(first);
    file.Write(second);
  }
}
