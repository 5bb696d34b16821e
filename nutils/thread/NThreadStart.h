#pragma once
// The one place the project makes its threads.
//
// A thread made here gets an alternate signal stack before it runs
// anything of its own (NFatalSignal::ProvideSignalStack): a stack overflow
// on it still runs the crash path, which leaves its report and ends the
// process by the signal, instead of the process ending with no trace. Use
// it wherever std::thread would be constructed; it takes the same
// arguments (a callable and what it is called with, copied or moved into
// the thread as std::thread does) and returns the std::thread.

#include "nutils/system/NFatalSignal.h"

#include <functional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace NUtils {

template <typename Function, typename... Args>
std::thread StartThread(Function&& function, Args&&... args)
{
    return std::thread(
        [](std::decay_t<Function> body, std::decay_t<Args>... values) {
            NFatalSignal::ProvideSignalStack();
            std::invoke(std::move(body), std::move(values)...);
        },
        std::forward<Function>(function), std::forward<Args>(args)...);
}

} // namespace NUtils
