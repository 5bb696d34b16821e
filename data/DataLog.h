#pragma once
// Where the edger's MQTT link writes the values it moves: the application's
// log, source "Mqtt (IO)", category machine, level 6. Edger variant only;
// the I/O daemon writes to the system log instead.

#include "data/DataVariant.h"

#include <cstdint>
#include <string>

#if defined(ARVEX_DATA_APP)
namespace DataLog {

inline constexpr const char* kSource = "Mqtt (IO)";

// Receives each finished line. The application installs its log here at
// start-up; until then the lines are dropped.
using Writer = void (*)(const std::string& aMessage);
void SetWriter(Writer aWriter);

// Formats one line and hands it to the writer.
[[gnu::format(printf, 1, 2)]] void Write(const char* aFormat, ...);

// The process's millisecond tick printed in front of the console lines.
std::uint64_t TickMs();

} // namespace DataLog
#endif
