#pragma once
// Bounding boxes over runs of consecutive items of an outline (points or the
// edges between them), kept as a binary tree over the item indices. The loop
// removal and the repair ask "which edges from here on can meet this one" and
// "where does the scan stop": the tree answers in index order while visiting
// only the runs whose box can hold an answer, instead of every item.
//
// Boxes only prune: every item a question reaches is still tested exactly by
// the caller, so a box that is too large costs time, never a result. A box
// with a coordinate that is not a number covers the whole plane.

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace NJob {

class NBoxTree {
public:
    struct Box {
        double x0 = std::numeric_limits<double>::infinity();
        double y0 = std::numeric_limits<double>::infinity();
        double x1 = -std::numeric_limits<double>::infinity();
        double y1 = -std::numeric_limits<double>::infinity();

        // The box of the two corners given in any order.
        static Box Of(double ax, double ay, double bx, double by)
        {
            if (std::isnan(ax) || std::isnan(ay) || std::isnan(bx) || std::isnan(by))
                return Everything();
            return Box{std::fmin(ax, bx), std::fmin(ay, by), std::fmax(ax, bx), std::fmax(ay, by)};
        }
        static Box Everything()
        {
            const double inf = std::numeric_limits<double>::infinity();
            return Box{-inf, -inf, inf, inf};
        }
        Box Widened(double w) const { return Box{x0 - w, y0 - w, x1 + w, y1 + w}; }
        void Add(const Box& b)
        {
            x0 = std::fmin(x0, b.x0);
            y0 = std::fmin(y0, b.y0);
            x1 = std::fmax(x1, b.x1);
            y1 = std::fmax(y1, b.y1);
        }
        // False only when the boxes are certainly apart.
        bool Meets(const Box& b) const { return !(b.x0 > x1 || x0 > b.x1 || b.y0 > y1 || y0 > b.y1); }
    };

    explicit NBoxTree(std::size_t count) : mCount(count)
    {
        while (mLeaves < count)
            mLeaves *= 2;
        // The box lists of earlier trees on this thread are used again:
        // fresh large blocks cost page faults on every call.
        auto& stash = Stash();
        if (!stash.empty()) {
            mNodes = std::move(stash.back());
            stash.pop_back();
        }
        mNodes.assign(2 * mLeaves, Box{});
    }
    ~NBoxTree()
    {
        auto& stash = Stash();
        if (stash.size() < 4)
            stash.push_back(std::move(mNodes));
    }
    NBoxTree(const NBoxTree&) = delete;
    NBoxTree& operator=(const NBoxTree&) = delete;
    NBoxTree(NBoxTree&&) = default;

    std::size_t Size() const { return mCount; }

    // Sets a leaf's box; Build (all leaves) or Refresh (this leaf) brings the
    // runs above it up to date.
    void Set(std::size_t leaf, const Box& box) { mNodes[mLeaves + leaf] = box; }
    void Build()
    {
        for (std::size_t k = mLeaves - 1; k >= 1; --k)
            Join(k);
    }
    void Refresh(std::size_t leaf)
    {
        for (std::size_t k = (mLeaves + leaf) / 2; k >= 1; k /= 2)
            Join(k);
    }

    // Visits the leaves of [first, last) in ascending index order, entering
    // only the runs whose box passes `enter`; stops at the first leaf for
    // which `visit` returns false, and then returns false.
    template <class Enter, class Visit>
    bool Forward(std::size_t first, std::size_t last, Enter&& enter, Visit&& visit) const
    {
        if (first >= last)
            return true;
        return Walk<true>(1, 0, mLeaves, first, last, enter, visit);
    }
    // The same in descending index order.
    template <class Enter, class Visit>
    bool Backward(std::size_t first, std::size_t last, Enter&& enter, Visit&& visit) const
    {
        if (first >= last)
            return true;
        return Walk<false>(1, 0, mLeaves, first, last, enter, visit);
    }

private:
    static std::vector<std::vector<Box>>& Stash()
    {
        thread_local std::vector<std::vector<Box>> stash;
        return stash;
    }

    void Join(std::size_t k)
    {
        Box b = mNodes[2 * k];
        b.Add(mNodes[2 * k + 1]);
        mNodes[k] = b;
    }

    template <bool Ascending, class Enter, class Visit>
    bool Walk(std::size_t k, std::size_t lo, std::size_t hi, std::size_t first, std::size_t last, Enter& enter,
              Visit& visit) const
    {
        if (hi <= first || last <= lo || !enter(mNodes[k]))
            return true;
        if (hi - lo == 1)
            return visit(lo);
        const std::size_t mid = lo + (hi - lo) / 2;
        if (Ascending)
            return Walk<Ascending>(2 * k, lo, mid, first, last, enter, visit) &&
                   Walk<Ascending>(2 * k + 1, mid, hi, first, last, enter, visit);
        return Walk<Ascending>(2 * k + 1, mid, hi, first, last, enter, visit) &&
               Walk<Ascending>(2 * k, lo, mid, first, last, enter, visit);
    }

    std::size_t mCount;
    std::size_t mLeaves = 1;
    std::vector<Box> mNodes;
};

} // namespace NJob
