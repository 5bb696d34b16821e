#pragma once
// The lines the cycle's HMI binding writes on the standard output.

#include <cstdio>
#include <string>

namespace NCycleConsole {

// Writes the line and flushes it out at once.
inline void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace NCycleConsole
