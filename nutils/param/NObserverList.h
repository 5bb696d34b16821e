#pragma once
// The observer pointers of one observable. Nearly every observable (a setup
// value, an outline point) has one or two observers, and outlines build
// hundreds of thousands of such values per job: the first two pointers are
// held in place, so those cost no allocation of their own. Order is kept.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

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
    ~NObserverList() = default;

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

    NObserver** Data() { return mHeap ? mHeap.get() : mInPlace; }
    NObserver* const* Data() const { return mHeap ? mHeap.get() : mInPlace; }

    void Reserve(size_t wanted)
    {
        if (wanted <= mCapacity)
            return;
        const size_t capacity = std::max(wanted, static_cast<size_t>(mCapacity) * 2);
        auto grown = std::make_unique<NObserver*[]>(capacity);
        std::copy(Data(), Data() + mSize, grown.get());
        mHeap = std::move(grown);
        mCapacity = static_cast<uint32_t>(capacity);
    }

    void Assign(const NObserverList& other)
    {
        Reserve(other.mSize);
        std::copy(other.Data(), other.Data() + other.mSize, Data());
        mSize = other.mSize;
    }

    std::unique_ptr<NObserver*[]> mHeap;
    uint32_t mSize = 0;
    uint32_t mCapacity = kInPlace;
    NObserver* mInPlace[kInPlace] = {};
};

} // namespace NUtils
