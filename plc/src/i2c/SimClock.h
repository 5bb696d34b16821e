#pragma once

#include <chrono>
#include <functional>

// The time the simulated chips and machine move by. A real motor moves in
// real time however often the daemon looks at it, so the models move by the
// time elapsed on this clock since they were last brought up to date, not by
// the number of transfers or passes. The steady clock unless a test hands in
// its own.
using SimClock = std::function<std::chrono::steady_clock::time_point()>;

inline SimClock SteadySimClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

// Seconds from aFrom to aTo, never negative (a clock handed in by a test may
// be set back).
inline double SimSecondsBetween(std::chrono::steady_clock::time_point aFrom,
                                std::chrono::steady_clock::time_point aTo) {
    return aTo > aFrom ? std::chrono::duration<double>(aTo - aFrom).count() : 0.0;
}
