/*
 * Holds the one process-wide ModelPool, built on first use.
 */
#include "platform/ModelPool.h"

namespace platform {

ModelPool& modelPool() {
    static ModelPool instance;
    return instance;
}

} // namespace platform
