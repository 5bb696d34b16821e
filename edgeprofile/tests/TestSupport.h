#pragma once
// Small builders shared by the tests, and the private temporary folder.

#include "edgeprofile/NLensProfilePoint.h"
#include "edgeprofile/NLensProfileSegment.h"
#include "nutils/testing/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A profile point in the plane at angle a (radians), with a Type.
inline NEdgeProfile::NLensProfilePoint RZ(double r, double z, int type = 0, double a = 0.0)
{
    NEdgeProfile::NLensProfilePoint p;
    p.R.SetValue(r);
    p.A.SetRadians(a);
    p.Z.SetValue(z);
    p.Type.SetValue(type);
    return p;
}

inline NEdgeProfile::NLensProfileSegment Seg(std::initializer_list<NEdgeProfile::NLensProfilePoint> points)
{
    NEdgeProfile::NLensProfileSegment s;
    for (const auto& p : points)
        s.AddPoint(p);
    return s;
}
