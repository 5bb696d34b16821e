#pragma once
// Checks of the feeds that the two-phase spirals share.

#include <cmath>

namespace NSpiralFeeds {

inline bool Positive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

// A phase feed of exactly 0 falls back to the spiral feed.
inline double PhaseFeed(double phaseFeed, double feed)
{
    return phaseFeed == 0.0 ? feed : phaseFeed;
}

} // namespace NSpiralFeeds
