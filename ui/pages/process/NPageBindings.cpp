/*
 * Builds HMI widgets over parameters and files each binding in a multimap keyed by the address of
 * the object it shows, so that one call can drop whatever was filed for that object. Widget, Bool
 * and Image construct a binding and store it, while Release and the destructor take bindings out
 * under the mutex and destroy them after it is unlocked. The second half is a process-wide
 * listener list: a page subscribes, and whoever deletes an object calls Announce while the object
 * still exists. A listener can then call Release with the announced address.
 */
#include "ui/pages/process/NPageBindings.h"

#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxAngle.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxImage.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"

#include <vector>

using namespace NUtils;

NPageBindings::~NPageBindings()
{
    // Declared outside the inner block, so the swapped-out bindings are destroyed after the mutex
    // is unlocked.
    std::multimap<const void*, std::shared_ptr<void>> bindings;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        bindings.swap(mBindings);
    }
}

namespace {

template <class Widget, class Param>
std::shared_ptr<Widget> MakeWidget(Param* param, const std::string& prefix)
{
    return std::make_shared<Widget>(param, prefix);
}

} // namespace

// A null parameter, an unlisted type code or a failed cast returns a widget with no kind set and
// files nothing, so Count does not grow.
UxWidget NPageBindings::Widget(NParam* param, const std::string& prefix, const void* owner)
{
    UxWidget widget;
    if (param == nullptr)
        return widget;
    // A shared_ptr<void> still destroys the concrete widget correctly, because it carries the
    // deleter made with the original type. That lets one map hold every kind.
    std::shared_ptr<void> kept;
    // The kinds by type code, as the generator tells them apart.
    switch (param->GetType()) {
    case 0:
    case 6:
        if (auto* p = dynamic_cast<NBoolParam*>(param)) {
            auto w = MakeWidget<NUxBool>(p, prefix);
            widget.__set_boolWidget(w->GetRecord());
            kept = w;
        }
        break;
    case 1:
    case 7:
        if (auto* p = dynamic_cast<NIntParam*>(param)) {
            auto w = MakeWidget<NUxInteger>(p, prefix);
            widget.__set_intWidget(w->GetRecord());
            kept = w;
        }
        break;
    case 2:
    case 8:
        if (auto* p = dynamic_cast<NDoubleParam*>(param)) {
            auto w = MakeWidget<NUxDouble>(p, prefix);
            widget.__set_doubleWidget(w->GetRecord());
            kept = w;
        }
        break;
    case 3:
    case 9:
        if (auto* p = dynamic_cast<NStringParam*>(param)) {
            auto w = MakeWidget<NUxString>(p, prefix);
            widget.__set_stringWidget(w->GetRecord());
            kept = w;
        }
        break;
    case 4:
    case 10:
        if (auto* p = dynamic_cast<NListParam*>(param)) {
            auto w = MakeWidget<NUxList>(p, prefix);
            widget.__set_selectionWidget(w->GetRecord());
            kept = w;
        }
        break;
    case 5:
    case 11:
        if (auto* p = dynamic_cast<NAngleParam*>(param)) {
            auto w = MakeWidget<NUxAngle>(p, prefix);
            // An angle has no slot of its own here: its record goes into the same slot as a
            // double's.
            widget.__set_doubleWidget(w->GetRecord());
            kept = w;
        }
        break;
    case 12:
        if (auto* p = dynamic_cast<NUIButtonParam*>(param)) {
            auto w = std::make_shared<NUxCommand>(p, prefix, nullptr);
            widget.__set_actionWidget(w->GetRecord());
            kept = w;
        }
        break;
    default:
        break;
    }
    if (kept) {
        // The lock covers only the insertion; the widget was constructed before it was taken.
        std::lock_guard<std::mutex> lock(mMutex);
        mBindings.emplace(owner, std::move(kept));
    }
    return widget;
}

// The returned pointer is not owning: it stays valid until Release for this owner or the end of
// this object, unless the binding is shared elsewhere.
NUxBool* NPageBindings::Bool(NBoolParam* param, const std::string& prefix, const void* owner)
{
    auto widget = std::make_shared<NUxBool>(param, prefix);
    NUxBool* raw = widget.get();
    std::lock_guard<std::mutex> lock(mMutex);
    mBindings.emplace(owner, std::move(widget));
    return raw;
}

UxImage NPageBindings::Image(NStringParam* param, const std::string& prefix, const void* owner)
{
    auto widget = std::make_shared<NUxImage>(param, prefix);
    // The record is taken first, since the move into Keep leaves the pointer empty.
    UxImage record = widget->GetRecord();
    Keep(std::move(widget), owner);
    return record;
}

void NPageBindings::Keep(std::shared_ptr<void> binding, const void* owner)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mBindings.emplace(owner, std::move(binding));
}

void NPageBindings::Release(const void* owner)
{
    // Moving the pointers here leaves empty ones in the map, so the erase destroys no widget while
    // the mutex is held. An owner with no bindings gives an empty range and nothing happens.
    std::vector<std::shared_ptr<void>> dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto [first, last] = mBindings.equal_range(owner);
        for (auto it = first; it != last; ++it)
            dropped.push_back(std::move(it->second));
        mBindings.erase(first, last);
    }
    // The bindings unbind outside the lock: unbinding waits for the widget's own lock.
}

std::size_t NPageBindings::Count(const void* owner) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBindings.count(owner);
}

namespace {

struct Listeners {
    std::mutex mutex;
    int next = 1;
    std::map<int, NRemovalNotice::Listener> listeners;
};

// The function-local static is built on first use, so subscribing works even during static
// initialisation.
Listeners& TheListeners()
{
    static Listeners listeners;
    return listeners;
}

} // namespace

int NRemovalNotice::Subscribe(Listener listener)
{
    Listeners& all = TheListeners();
    std::lock_guard<std::mutex> lock(all.mutex);
    // Handles count up from 1 and are not reused after Unsubscribe, so a handle of 0 matches no
    // listener.
    const int handle = all.next++;
    all.listeners.emplace(handle, std::move(listener));
    return handle;
}

void NRemovalNotice::Unsubscribe(int handle)
{
    Listeners& all = TheListeners();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.listeners.erase(handle);
}

void NRemovalNotice::Announce(const void* object)
{
    // The callbacks are copied and then run without the mutex, so a listener may itself subscribe
    // or unsubscribe without deadlocking. They run in order of their handles, and Announce returns
    // after the last one has finished.
    std::vector<Listener> listeners;
    {
        Listeners& all = TheListeners();
        std::lock_guard<std::mutex> lock(all.mutex);
        for (const auto& [handle, listener] : all.listeners)
            listeners.push_back(listener);
    }
    for (const Listener& listener : listeners)
        listener(object);
}
