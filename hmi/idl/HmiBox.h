#pragma once
// Holds one optional HMI structure on the heap, for the members that the
// definitions mark with "&" (the widget kinds of a widget, the cells of a
// table, the page kinds of a page). Such a member costs one pointer while it
// is unset instead of the whole structure, so reading a page builds only the
// structures it carries.
//
// It behaves like the structure held by value where the generated code and
// the pages rely on it: copies are deep, comparison compares the contents
// and printing prints the structure; an empty holder compares and prints
// like a default-constructed structure, which is also what is written for
// it. A structure converts implicitly, so __set_doubleWidget(entry) reads as
// before; members are reached with "->" (or through Ensure()).

#include <memory>
#include <ostream>
#include <utility>

template <class T>
class HmiBox {
public:
    HmiBox() noexcept = default;
    // Takes ownership (the generated reader's form).
    explicit HmiBox(T* aOwned) noexcept : mValue(aOwned) {}
    HmiBox(const T& aValue) : mValue(std::make_unique<T>(aValue)) {}
    HmiBox(const HmiBox& aOther) : mValue(aOther.mValue ? std::make_unique<T>(*aOther.mValue) : nullptr) {}
    HmiBox(HmiBox&&) noexcept = default;
    HmiBox& operator=(const HmiBox& aOther) {
        if (this != &aOther) mValue = aOther.mValue ? std::make_unique<T>(*aOther.mValue) : nullptr;
        return *this;
    }
    HmiBox& operator=(HmiBox&&) noexcept = default;
    ~HmiBox() = default;

    explicit operator bool() const noexcept { return mValue != nullptr; }
    T* get() const noexcept { return mValue.get(); }
    T& operator*() const { return *mValue; }
    T* operator->() const noexcept { return mValue.get(); }
    void reset() noexcept { mValue.reset(); }
    // The held structure, a default one created first when the holder is
    // empty; for filling a member in place (the __isset flag is the caller's,
    // as with a member held by value).
    T& Ensure()
    {
        if (!mValue) mValue = std::make_unique<T>();
        return *mValue;
    }

    friend void swap(HmiBox& a, HmiBox& b) noexcept { a.mValue.swap(b.mValue); }

    friend bool operator==(const HmiBox& a, const HmiBox& b) {
        if (a.mValue && b.mValue) return *a.mValue == *b.mValue;
        if (!a.mValue && !b.mValue) return true;
        return (a.mValue ? *a.mValue : T()) == (b.mValue ? *b.mValue : T());
    }
    friend bool operator!=(const HmiBox& a, const HmiBox& b) { return !(a == b); }

    friend std::ostream& operator<<(std::ostream& aOut, const HmiBox& aBox) {
        if (aBox.mValue) return aOut << *aBox.mValue;
        return aOut << T();
    }

private:
    std::unique_ptr<T> mValue;
};
