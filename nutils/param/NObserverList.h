#pragma once
// The observer pointers of one observable. Nearly every observable (a setup
// value, an outline point) has one or two observers, and outlines build
// hundreds of thousands of such values per job: the first two pointers are
// held in place, so those cost no allocation of their own. Order is kept.
//
// A value is notified on whichever thread changed it, while another thread
// may add an observer (a page binding made while the daemon link notifies).
// So a grown list keeps its earlier arrays until it goes: a notifier that
// took the array before the growth still reads live memory, the observers
// as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace NUtils {

class NObserver;

class NObserverList {
public:
    NObserverList() = default;
    NObserverList(const NObserverList& other) { Assign(other); }
    NObserverList& operator=(const NObserverList& other)
    {
        if (this != &other) {
            mSize = 0;
            Assign(other);
        }
        return *this;
    }
    ~NObserverList() { Release(); }

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    NObserver* operator[](size_t index) const { return Data()[index]; }
    const NObserver* const* begin() const { return Data(); }
    const NObserver* const* end() const { return Data() + mSize; }

    bool Contains(const NObserver* observer) const
    {
        NObserver* const* data = Data();
        return std::find(data, data + mSize, observer) != data + mSize;
    }

    void PushBack(NObserver* observer)
    {
        Reserve(mSize + 1);
        Data()[mSize++] = observer;
    }

    // Removes every occurrence, keeping the others in order.
    void Remove(const NObserver* observer)
    {
        NObserver** data = Data();
        mSize = static_cast<uint32_t>(std::remove(data, data + mSize, observer) - data);
    }

private:
    static constexpr size_t kInPlace = 2;

    // A heap array is one block: the block it replaced, then the observers.
    struct Block {
        Block* earlier;
    };
    static NObserver** ObserversOf(Block* block) { return reinterpret_cast<NObserver**>(block + 1); }

    NObserver** Data() { return mHeap ? ObserversOf(mHeap) : mInPlace; }
    NObserver* const* Data() const { return mHeap ? ObserversOf(mHeap) : mInPlace; }

    void Reserve(size_t wanted)
    {
        if (wanted <= mCapacity)
            return;
        const size_t capacity = std::max(wanted, static_cast<size_t>(mCapacity) * 2);
        Block* grown = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(NObserver*)));
        grown->earlier = mHeap;
        std::copy(Data(), Data() + mSize, ObserversOf(grown));
        mHeap = grown;
        mCapacity = static_cast<uint32_t>(capacity);
    }

    void Release()
    {
        for (Block* block = mHeap; block != nullptr;) {
            Block* earlier = block->earlier;
            ::operator delete(block);
            block = earlier;
        }
        mHeap = nullptr;
    }

    void Assign(const NObserverList& other)
    {
        Reserve(other.mSize);
        std::copy(other.Data(), other.Data() + other.mSize, Data());
        mSize = other.mSize;
    }

    Block* mHeap = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = kInPlace;
    NObserver* mInPlace[kInPlace] = {};
};

} // namespace NUtils
