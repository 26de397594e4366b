#pragma once
// Settings of the transfer service that are not part of a task record. The defaults are
// the service's real behaviour; tests shorten the waits.

#include <cstdint>

namespace pictavo {

struct TransferServiceOptions {
  int retryWaitMs = 5000;             // pause before a connection tries again after a network failure
  int retryCount = 999;               // tries after the first one, per connection, before it gives up;
                                      // bytes received on a try do not give the tries back
  int64_t minRangeBytes = 16 * 1024;  // no connection is opened for less than this
  int redirectLimit = 10;             // 301/302 hops of the first request
  int maxHeadBytes = 256 * 1024;      // as browsers accept; a longer head ends the connection
  // A body whose size no answer tells (read to the close, chunked, ranges of an unknown
  // total) fails past this, so that an endless answer cannot fill the disk.
  int64_t maxUnknownSizeBytes = int64_t{1} << 30;
  // How long a cancelled task that keeps receiving may still take to arrive: a server
  // that sends a few bytes now and then must not hold the service for hours.
  int cancelGraceMs = 10000;
  // How long a connection opened ahead of time for the next request waits to be used.
  int spareIdleMs = 1500;
};

}  // namespace pictavo
