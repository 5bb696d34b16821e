// Settings of mimalloc, the allocator the build links into every program
// (never under a sanitizer). This file is compiled into the programs only
// then, not into the nutils library.

#include <mimalloc.h>

#include <cstddef>

namespace {

// Address space reserved for the heap at start-up. Its pages are committed
// as the process first uses them and, once freed, stay with the process.
// Blocks too large for mimalloc's pages (an outline file's document, a long
// point list: megabytes each) get segments of their own, and such a segment
// outside a reserved area goes back to the system when it is freed: every
// load of a 100,000-point outline file faulted its 18,000 pages in anew and
// took four times the CPU time per point of a file of a tenth of the points.
// Reserving costs no memory; a process that needs more than this takes it
// from the system as before.
constexpr std::size_t kReservedBytes = std::size_t{1} << 30;

// Freed memory stays with the process. By default mimalloc may give pages
// back to the system once they have been free for 25 ms; the planner's
// warm-up at start-up is there so that the first plan, minutes later, finds
// its pages already faulted in, and glibc's allocator was set to keep its
// freed memory for the same reason (see the planner and the HMI codec).
[[maybe_unused]] const bool gFreedMemoryKept = [] {
    mi_option_disable(mi_option_allow_decommit);
    mi_reserve_os_memory(kReservedBytes, true, false);
    return true;
}();

} // namespace
