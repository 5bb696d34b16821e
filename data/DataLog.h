#pragma once
// Reports of the data tree and its link that must not vanish: payloads a value
// refused and entries a group refused. The I/O daemon writes them to the
// system log, the edger to its machine log. Tests may catch them instead.

#include <string>

namespace DataLog {

[[gnu::format(printf, 1, 2)]] void Error(const char* aFormat, ...);

// Receives every report instead of the log; nullptr sends them to the log again.
using Sink = void (*)(const std::string& aText);
void SetSink(Sink aSink);

} // namespace DataLog
