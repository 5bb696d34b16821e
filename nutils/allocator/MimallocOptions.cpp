// Settings of mimalloc, the allocator the build links into every program
// (never under a sanitizer). This file is compiled into the programs only
// then, not into the nutils library.

#include <mimalloc.h>

namespace {

// Freed memory stays with the process. By default mimalloc gives pages freed
// for 25 ms back to the system, so a plan's lists were faulted in page by
// page at every plan, and the planner's warm-up at start-up was undone
// before the first job came; glibc's allocator was set to keep its freed
// memory for the same reason (see the planner and the HMI codec).
[[maybe_unused]] const bool gFreedMemoryKept = [] {
    mi_option_disable(mi_option_allow_decommit);
    return true;
}();

} // namespace
