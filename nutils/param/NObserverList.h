#pragma once
// The observer pointers of one observable. Nearly every observable (a setup
// value, an outline point) has one or two observers, and outlines build
// hundreds of thousands of such values per job: the first two pointers are
// held in place, so those cost no allocation of their own. Order is kept.
//
// A value is notified on whichever thread changed it, while another thread
// may add an observer (a page binding made while the daemon link notifies).
// Reading takes no lock: the length, the array and each entry are atomic, a
// change publishes the entries before the length, and a grown list keeps
// its earlier arrays until it goes, so a reader that took the array before
// the growth still reads live memory, the observers as they were. Below any
// length the list has had, an entry is never empty: entries are only ever
// overwritten by observers, and a growth copies every entry it replaces. On
// x86 those reads are the plain loads an unshared list would make. Changes
// (PushBack, Remove, assignment) are for one thread at a time: the
// observable serialises them. A reader stepping through the list while
// another thread removes an observer may miss, or meet twice, an observer
// the removal moved.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace NUtils {

class NObserver;

class NObserverList {
public:
    using Entry = std::atomic<NObserver*>;

    NObserverList() = default;
    NObserverList(const NObserverList& other) { Assign(other); }
    NObserverList& operator=(const NObserverList& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ~NObserverList() { Release(); }

    size_t size() const { return mSize.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }
    NObserver* operator[](size_t index) const { return Data()[index].load(std::memory_order_acquire); }
    const Entry* begin() const { return Data(); }
    const Entry* end() const { return Data() + size(); }

    bool Contains(const NObserver* observer) const
    {
        const size_t count = size();
        const Entry* data = Data();
        for (size_t i = 0; i < count; ++i)
            if (data[i].load(std::memory_order_acquire) == observer)
                return true;
        return false;
    }

    void PushBack(NObserver* observer)
    {
        const uint32_t count = mSize.load(std::memory_order_relaxed);
        Reserve(count + 1);
        Data()[count].store(observer, std::memory_order_release);
        mSize.store(count + 1, std::memory_order_release);
    }

    // Removes every occurrence, keeping the others in order.
    void Remove(const NObserver* observer)
    {
        const uint32_t count = mSize.load(std::memory_order_relaxed);
        Entry* data = Data();
        uint32_t kept = 0;
        while (kept < count && data[kept].load(std::memory_order_relaxed) != observer)
            ++kept;
        if (kept == count)
            return;
        for (uint32_t i = kept + 1; i < count; ++i) {
            NObserver* each = data[i].load(std::memory_order_relaxed);
            if (each != observer)
                data[kept++].store(each, std::memory_order_release);
        }
        mSize.store(kept, std::memory_order_release);
    }

private:
    static constexpr size_t kInPlace = 2;

    // A heap array is one block: the block it replaced, then the observers.
    struct Block {
        Block* earlier;
    };
    static Entry* EntriesOf(Block* block) { return reinterpret_cast<Entry*>(block + 1); }
    static Block* BlockOf(Entry* entries) { return reinterpret_cast<Block*>(entries) - 1; }
    Block* Heap()
    {
        Entry* data = Data();
        return data == mInPlace ? nullptr : BlockOf(data);
    }

    // One load: the in-place array or the newest heap one.
    Entry* Data() { return mData.load(std::memory_order_acquire); }
    const Entry* Data() const { return mData.load(std::memory_order_acquire); }

    void Reserve(size_t wanted)
    {
        if (wanted <= mCapacity)
            return;
        const size_t capacity = std::max(wanted, static_cast<size_t>(mCapacity) * 2);
        Block* grown = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(Entry)));
        grown->earlier = Heap();
        // Every entry of the array it replaces, those past the end too: a
        // reader that took an earlier, longer length still finds observers
        // there, never an empty entry.
        Entry* from = Data();
        Entry* to = EntriesOf(grown);
        for (size_t i = 0; i < capacity; ++i)
            new (&to[i]) Entry(i < mCapacity ? from[i].load(std::memory_order_relaxed) : nullptr);
        mData.store(to, std::memory_order_release);
        mCapacity = static_cast<uint32_t>(capacity);
    }

    // Only as the list goes: nobody reads it any more.
    void Release()
    {
        for (Block* block = Heap(); block != nullptr;) {
            Block* earlier = block->earlier;
            ::operator delete(block);
            block = earlier;
        }
    }

    // Readers of this list meanwhile see old and new observers, then the copy.
    void Assign(const NObserverList& other)
    {
        const uint32_t count = static_cast<uint32_t>(other.size());
        Reserve(count);
        const Entry* from = other.Data();
        Entry* to = Data();
        for (uint32_t i = 0; i < count; ++i)
            to[i].store(from[i].load(std::memory_order_acquire), std::memory_order_release);
        mSize.store(count, std::memory_order_release);
    }

    std::atomic<Entry*> mData{mInPlace};
    std::atomic<uint32_t> mSize{0};
    uint32_t mCapacity = kInPlace; // the changing thread's alone
    Entry mInPlace[kInPlace] = {};
};

} // namespace NUtils
