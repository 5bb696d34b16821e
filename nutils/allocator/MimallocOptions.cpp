// Settings of mimalloc, the allocator the build links into every program
// (never under a sanitizer). This file is compiled into the programs only
// then, not into the nutils library.

#include <mimalloc.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Address space reserved for the heap at start-up, not committed: its pages
// are committed as the process first uses them and, once freed, stay with
// the process. Blocks too large for mimalloc's pages (an outline file's
// document, a long point list: megabytes each) get segments of their own,
// and such a segment outside a reserved area goes back to the system when it
// is freed: every load of a 100,000-point outline file faulted its 18,000
// pages in anew and took four times the CPU time per point of a file of a
// tenth of the points. The reservation costs no memory, and nothing is
// charged for it on a host that does not overcommit; a process that needs
// more than this takes it from the system as before.
constexpr std::size_t kReservedBytes = std::size_t{1} << 30;
// Under a limit on the process's address space (ulimit -v, ulimit -d) the
// reservation counts in full against it: it is made only when this much
// room is left beside it for the threads' stacks, the libraries and
// everything else, or the reservation would take the room they need.
constexpr std::size_t kRoomBeside = std::size_t{2} << 30;

// The smallest soft limit on the address space and the data segment;
// RLIM_INFINITY when there is none.
rlim_t AddressSpaceLimit()
{
    rlim_t smallest = RLIM_INFINITY;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < smallest)
            smallest = limit.rlim_cur;
    }
    return smallest;
}

// Freed memory stays with the process. By default mimalloc may give pages
// back to the system once they have been free for 25 ms; the planner's
// warm-up at start-up is there so that the first plan, minutes later, finds
// its pages already faulted in, and glibc's allocator was set to keep its
// freed memory for the same reason (see the planner and the HMI codec).
[[maybe_unused]] const bool gFreedMemoryKept = [] {
    mi_option_disable(mi_option_allow_decommit);
    const rlim_t limit = AddressSpaceLimit();
    if (limit != RLIM_INFINITY && limit < kReservedBytes + kRoomBeside) {
        std::fprintf(stderr,
                     "heap: no address space reserved for the heap: the process's address space is limited to "
                     "%llu MiB\n",
                     static_cast<unsigned long long>(limit >> 20));
        return true;
    }
    if (const int error = mi_reserve_os_memory(kReservedBytes, false, false); error != 0)
        std::fprintf(stderr, "heap: could not reserve %zu MiB of address space for the heap: %s\n",
                     kReservedBytes >> 20, std::strerror(error));
    return true;
}();

} // namespace
