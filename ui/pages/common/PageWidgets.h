#pragma once
// The widget bindings a page or a widget group makes and keeps for as long
// as it lives. A binding ties a parameter to its HMI record in both
// directions; the record copied into a page structure is what the HMI
// draws, and the binding keeps it live afterwards. The set takes them down
// in the reverse order of their making.

#include "nutils/param/NObservable.h"

#include "DataEntry_types.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NUtils {
class NParam;
}

namespace NPage {

class NWidgetSet {
public:
    NWidgetSet() = default;
    ~NWidgetSet() { Clear(); }
    NWidgetSet(const NWidgetSet&) = delete;
    NWidgetSet& operator=(const NWidgetSet&) = delete;

    // Makes a binding of the given kind and keeps it.
    template <class Binding, class... Args>
    Binding* Add(Args&&... args)
    {
        auto binding = std::make_unique<Binding>(std::forward<Args>(args)...);
        Binding* made = binding.get();
        mBindings.push_back(std::move(binding));
        return made;
    }

    // The widget of the parameter's kind, bound under the prefix and kept:
    // a switch for a flag, a number entry for an integer or a real number
    // (an angle too), a text entry for a text, a selection for a list and a
    // button for a button. The returned record is a copy; its index is not set.
    UxWidget Widget(NUtils::NParam* param, const std::string& prefix);

    void Clear();
    std::size_t Size() const { return mBindings.size(); }

private:
    std::vector<std::unique_ptr<NUtils::NObserver>> mBindings;
};

} // namespace NPage
