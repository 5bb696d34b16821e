#pragma once
// Working lists of the outline operations (positions, lengths, results),
// borrowed from a small store of this thread and given back when done. A
// large outline's lists are hundreds of kilobytes: allocated and freed on
// every call, the heap hands their pages back to the system and faults them
// in again at the next call, which costs more than the work on them. The
// store is bounded in count and in the size of the lists it keeps.

#include <cstddef>
#include <utility>
#include <vector>

namespace NJob {

template <class T>
class NScratchList {
public:
    NScratchList()
    {
        if (sGone)
            return;
        Store& store = Get();
        if (!store.lists.empty()) {
            mList = std::move(store.lists.back());
            store.lists.pop_back();
        }
        mList.clear();
    }
    ~NScratchList()
    {
        if (sGone)
            return;
        Store& store = Get();
        if (store.lists.size() >= kKeep || mList.capacity() > kMaxItems)
            return;
        mList.clear();
        store.lists.push_back(std::move(mList));
    }
    NScratchList(const NScratchList&) = delete;
    NScratchList& operator=(const NScratchList&) = delete;

    std::vector<T>& operator*() { return mList; }
    std::vector<T>* operator->() { return &mList; }

private:
    static constexpr std::size_t kKeep = 8;
    // A list of at most a mebibyte is kept: enough for outlines of tens of
    // thousands of points, at most some megabytes per thread and type.
    static constexpr std::size_t kMaxItems = (std::size_t{1} << 20) / sizeof(T);

    struct Store {
        ~Store() { sGone = true; }
        std::vector<std::vector<T>> lists;
    };
    // Set when this thread's store is gone (thread end): lists are then
    // allocated and freed as usual.
    static inline thread_local bool sGone = false;
    static Store& Get()
    {
        thread_local Store store;
        return store;
    }

    std::vector<T> mList;
};

} // namespace NJob
