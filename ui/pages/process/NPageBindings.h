#pragma once
// Bindings a page owns, filed under the object they show (a material, a tool
// assembly), and the notice that such an object is about to be deleted.
//
// The generator keeps its widgets for the whole process; a widget over a
// parameter of a material or an assembly that the operator deletes would be
// left observing freed memory and taking the HMI's writes into it. Pages that
// show deletable objects make their widgets here instead, and every such page
// listens for removals: the library page that deletes an object announces it
// first, and each listening page drops the object's bindings at once.

#include "DataEntry_types.h"
#include "DataWidget_types.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace NUtils {
class NParam;
class NBoolParam;
class NStringParam;
} // namespace NUtils
class NUxBool;

class NPageBindings {
public:
    NPageBindings() = default;
    ~NPageBindings();
    NPageBindings(const NPageBindings&) = delete;
    NPageBindings& operator=(const NPageBindings&) = delete;

    // The widget of the parameter's kind (as the generator makes it), bound
    // under the prefix and filed under the owner.
    UxWidget Widget(NUtils::NParam* param, const std::string& prefix, const void* owner);
    // A bool binding filed under the owner.
    NUxBool* Bool(NUtils::NBoolParam* param, const std::string& prefix, const void* owner);
    // An image binding over a text parameter, filed under the owner.
    UxImage Image(NUtils::NStringParam* param, const std::string& prefix, const void* owner);
    // Keeps any other binding under the owner.
    void Keep(std::shared_ptr<void> binding, const void* owner);
    // Drops every binding filed under the owner.
    void Release(const void* owner);
    std::size_t Count(const void* owner) const;

private:
    mutable std::mutex mMutex;
    std::multimap<const void*, std::shared_ptr<void>> mBindings;
};

// Process-wide: who wants to hear that an object is about to be deleted.
class NRemovalNotice {
public:
    using Listener = std::function<void(const void* object)>;
    // A handle for Unsubscribe.
    static int Subscribe(Listener listener);
    static void Unsubscribe(int handle);
    // Tells every listener, on the caller's thread, before the object goes.
    static void Announce(const void* object);
};
