#pragma once
// The colour of a lens outline by the frame type it is cut for, shared by
// the eye views and the split view.

#include <opencv2/core.hpp>

namespace NScalarColorDefines {

// Colour (blue, green, red) of an outline for a frame type, the id of the
// eye's edge-style list: plastic and metal green, groove purple, rimless and
// anything else (0: not set) blue.
inline cv::Scalar GetFrameColor(int frameType)
{
    switch (frameType) {
    case 1: // plastic
    case 2: // metal
        return cv::Scalar(0, 102, 0);
    case 4: // groove
        return cv::Scalar(76, 0, 153);
    case 3: // rimless
    default:
        return cv::Scalar(255, 0, 0);
    }
}

} // namespace NScalarColorDefines
