#pragma once
// Settings of the transfer service that are not part of a task record. The defaults are
// the service's real behaviour; tests shorten the waits.

#include <cstdint>

namespace pictavo {

struct TransferServiceOptions {
  int retryWaitMs = 5000;    // pause before a connection tries again after a network failure
  int retryCount = 999;      // tries after the first one, per connection, before it gives up;
                             // bytes received on a try do not give the tries back
  int64_t minRangeBytes = 16 * 1024;  // no connection is opened for less than this
  int redirectLimit = 10;    // 301/302 hops of the first request
  int maxHeadBytes = 256 * 1024;  // as browsers accept; a longer head ends the connection
};

}  // namespace pictavo
