#pragma once
// A scalar one thread writes while others read it (a parameter's value and
// flags): a read sees the whole old or the whole new value, and a reader that
// sees a write sees what the writer did before it. A write is a release store
// and a read an acquire load: on x86 the plain moves an unshared member
// takes, where std::atomic's own assignment is a locked exchange, a full
// fence, on every value an outline point or a setup value is given.

#include <atomic>

namespace NUtils {

template <typename T>
class NSharedScalar {
public:
    constexpr NSharedScalar() noexcept = default;
    constexpr NSharedScalar(T value) noexcept : mValue(value) {}
    NSharedScalar(const NSharedScalar&) = delete;
    NSharedScalar& operator=(const NSharedScalar&) = delete;

    [[gnu::always_inline]] NSharedScalar& operator=(T value) noexcept
    {
        store(value);
        return *this;
    }
    [[gnu::always_inline]] operator T() const noexcept { return load(); }

    // Inlined whatever the compiler reckons an atomic access costs: these
    // are single moves, read where an outline's points are read.
    [[gnu::always_inline]] T load() const noexcept { return mValue.load(std::memory_order_acquire); }
    [[gnu::always_inline]] void store(T value) noexcept { mValue.store(value, std::memory_order_release); }

private:
    std::atomic<T> mValue{};
};

} // namespace NUtils
