#include "library/DiskQueue.h"

namespace library {

platform::SerialQueue& diskQueue() {
    static auto* queue = new platform::SerialQueue; // lives until the process ends
    return *queue;
}

void waitForDiskWrites() {
    diskQueue().waitUntilIdle();
}

} // namespace library
