// Settings of mimalloc, the allocator the build links into every program
// (never under a sanitizer). This file is compiled into the programs only
// then, not into the nutils library.

#include <mimalloc.h>

namespace {

// Freed memory stays with the process. By default mimalloc may give pages
// back to the system once they have been free for 25 ms; the planner's
// warm-up at start-up is there so that the first plan, minutes later, finds
// its pages already faulted in, and glibc's allocator was set to keep its
// freed memory for the same reason (see the planner and the HMI codec).
[[maybe_unused]] const bool gFreedMemoryKept = [] {
    mi_option_disable(mi_option_allow_decommit);
    return true;
}();

} // namespace
