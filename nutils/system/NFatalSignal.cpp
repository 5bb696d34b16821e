#include "nutils/system/NFatalSignal.h"

#include <csignal>
#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

namespace NUtils {

namespace {

// Room for a handler that writes a stack trace and hands on what standard
// output holds, beyond what the system asks as its least.
constexpr std::size_t kSignalStackRoom = std::size_t{64} << 10;

// The calling thread's alternate stack, given back when the thread ends:
// taken out of use first, so that a signal after it never runs on freed
// memory.
class ThreadSignalStack {
public:
    ThreadSignalStack()
    {
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
            return; // the thread has one already
        const long page = ::sysconf(_SC_PAGESIZE);
        mPage = page > 0 ? static_cast<std::size_t>(page) : 4096;
        const long least = ::sysconf(_SC_MINSIGSTKSZ);
        const std::size_t size = kSignalStackRoom + (least > 0 ? static_cast<std::size_t>(least) : SIGSTKSZ);
        mSize = (size + mPage - 1) / mPage * mPage;
        // A guard page below: a handler that outgrows the stack faults
        // rather than writing over what lies beneath.
        void* memory = ::mmap(nullptr, mSize + mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                              -1, 0);
        if (memory == MAP_FAILED)
            return;
        ::mprotect(memory, mPage, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + mPage;
        stack.ss_size = mSize;
        stack.ss_flags = 0;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, mSize + mPage);
            return;
        }
        mMemory = memory;
    }
    ~ThreadSignalStack()
    {
        if (mMemory == nullptr)
            return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(mMemory) + mPage) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            if (::sigaltstack(&off, nullptr) != 0)
                return; // still in use (never so at a thread's end): kept
        }
        ::munmap(mMemory, mSize + mPage);
    }
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* mMemory = nullptr;
    std::size_t mSize = 0;
    std::size_t mPage = 0;
};

} // namespace

void NFatalSignal::ProvideSignalStack() noexcept
{
    thread_local const ThreadSignalStack stack;
    (void)stack;
}

} // namespace NUtils
