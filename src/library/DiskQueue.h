// The library's disk queue: one serial queue for the process on which every index write and sweep runs, in
// the order the saves were made.
#pragma once

#include "platform/SerialQueue.h"

namespace library {

platform::SerialQueue& diskQueue();
// Blocks until every save made so far is on disk (tests, and the end of the process). Not on the queue.
void waitForDiskWrites();

} // namespace library
