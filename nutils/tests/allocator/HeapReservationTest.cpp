// The heap's address-space reservation, as a fresh process of the build
// finds it: this test program, started again to run only the probe below
// (with and without a limit on its address space). The reservation is made
// when the allocator starts, before any test, so only a new process shows it.
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
const char* const kProbeFilter = "--gtest_filter=DISABLED_HeapReservationProbe.*";

// Whether the process allocates through mimalloc (never under a sanitizer).
bool HeapReservationOnMimalloc()
{
    return ::dlsym(RTLD_DEFAULT, "mi_reserve_os_memory") != nullptr;
}

// What the probe reports of its own process.
struct HeapReservationSeen {
    // Address space mapped without access and without a file: reserved,
    // not committed.
    std::uint64_t reservedBytes = 0;
    // The private writable (committed) address space, VmData.
    std::uint64_t dataBytes = 0;
    bool read = false;
    // Everything the process wrote, standard error included.
    std::string output;
};

HeapReservationSeen ReadProbeOutput(const std::string& aOutput)
{
    HeapReservationSeen seen;
    seen.output = aOutput;
    std::istringstream lines(aOutput);
    std::string line;
    int found = 0;
    while (std::getline(lines, line)) {
        unsigned long long value = 0;
        if (std::sscanf(line.c_str(), "heap-probe reserved %llu", &value) == 1) {
            seen.reservedBytes = value;
            ++found;
        } else if (std::sscanf(line.c_str(), "heap-probe data %llu", &value) == 1) {
            seen.dataBytes = value;
            ++found;
        }
    }
    seen.read = found == 2;
    return seen;
}

// Runs the probe in a new process of this program, under prlimit's
// arguments when there are any.
HeapReservationSeen RunHeapProbe(const std::vector<std::string>& aLimit)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"};
    if (!aLimit.empty()) {
        argv.push_back("prlimit");
        argv.insert(argv.end(), aLimit.begin(), aLimit.end());
        argv.push_back("--");
    }
    argv.insert(argv.end(), {self, kProbeFilter, "--gtest_also_run_disabled_tests"});
    return ReadProbeOutput(NUtils::NSystemCommandRunner().Run(argv).mOutput);
}

// This process's own limits, or RLIM_INFINITY.
rlim_t HeapReservationOwnLimit()
{
    rlim_t smallest = RLIM_INFINITY;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur < smallest)
            smallest = limit.rlim_cur;
    }
    return smallest;
}

const std::string kSkippedLine = "heap: no address space reserved for the heap";

// Without a limit the heap has 1 GiB of address space in reserve, and none
// of it is committed: the program's private writable memory stays as small
// as it is without the reservation.
TEST(HeapReservation, OneGibibyteIsReservedAtStartAndNoneOfItCommitted)
{
    if (!HeapReservationOnMimalloc())
        GTEST_SKIP() << "this build does not allocate through mimalloc";
    if (HeapReservationOwnLimit() != RLIM_INFINITY)
        GTEST_SKIP() << "the tests run under a limit on their address space";
    const HeapReservationSeen seen = RunHeapProbe({});
    ASSERT_TRUE(seen.read) << seen.output;
    EXPECT_EQ(seen.output.find(kSkippedLine), std::string::npos) << seen.output;
    EXPECT_GE(seen.reservedBytes, kGiB - 64 * kMiB) << "not reserved";
    EXPECT_LT(seen.dataBytes, 512 * kMiB) << "the reservation was committed";
}

// Under a limit on the address space or the data segment, the reservation
// is made only when 2 GiB stay beside it: at a limit of 3 GiB it is, a page
// below that it is not, and the process says why.
TEST(HeapReservation, IsMadeOnlyWhenALimitLeavesTwoGibibytesBesideIt)
{
    if (!HeapReservationOnMimalloc())
        GTEST_SKIP() << "this build does not allocate through mimalloc";
    if (HeapReservationOwnLimit() < 4 * kGiB)
        GTEST_SKIP() << "the tests run under a limit on their address space";
    const struct {
        const char* option;
        std::uint64_t limit;
        bool reserved;
    } cases[] = {
        {"--as", 3 * kGiB - 4096, false},
        {"--as", 3 * kGiB, true},
        {"--data", 3 * kGiB - 4096, false},
        {"--data", 3 * kGiB, true},
    };
    for (const auto& c : cases) {
        const std::string option = std::string(c.option) + "=" + std::to_string(c.limit);
        SCOPED_TRACE(option);
        const HeapReservationSeen seen = RunHeapProbe({option});
        ASSERT_TRUE(seen.read) << seen.output;
        if (c.reserved) {
            EXPECT_EQ(seen.output.find(kSkippedLine), std::string::npos) << seen.output;
            EXPECT_GE(seen.reservedBytes, kGiB - 64 * kMiB);
            EXPECT_LT(seen.dataBytes, 512 * kMiB);
        } else {
            EXPECT_NE(seen.output.find(kSkippedLine + ": the process's address space is limited to 3071 MiB\n"),
                      std::string::npos)
                << seen.output;
            EXPECT_LT(seen.reservedBytes, 512 * kMiB);
        }
    }
}

// The probe: run only in a process of its own, by the tests above.
TEST(DISABLED_HeapReservationProbe, ReportsThisProcess)
{
    std::uint64_t reserved = 0;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset dev inode [path]"
        unsigned long long start = 0;
        unsigned long long end = 0;
        char perms[5] = {};
        unsigned long long inode = 1;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %4s %*s %*s %llu %n", &start, &end, perms, &inode, &pathAt) < 4)
            continue;
        const bool anonymous = inode == 0 && (pathAt <= 0 || static_cast<size_t>(pathAt) >= line.size());
        if (anonymous && std::string(perms) == "---p")
            reserved += end - start;
    }
    std::uint64_t dataKb = 0;
    std::ifstream status("/proc/self/status");
    while (std::getline(status, line)) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "VmData: %llu kB", &kb) == 1)
            dataKb = kb;
    }
    std::printf("heap-probe reserved %llu\nheap-probe data %llu\n", static_cast<unsigned long long>(reserved),
                static_cast<unsigned long long>(dataKb * 1024));
    std::fflush(stdout);
}

} // namespace
