#pragma once
// Helpers shared by the tray tests.

#include "job/tray/NTray.h"
#include "job/tests/JobTestUtil.h"

#include <cmath>
#include <string>
#include <vector>

namespace traytest {

// Counts the notifications of everything it observes and keeps the values seen.
class Counter : public NUtils::NObserver {
public:
    explicit Counter(NUtils::NObservable& o) : mObserved(&o) { o.AddObserver(this); }
    ~Counter() override { mObserved->RemoveObserver(this); }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        ++count;
        if (auto* p = dynamic_cast<NUtils::NParam*>(source))
            seen.push_back(p->ToString());
    }
    int count = 0;
    std::vector<std::string> seen;

private:
    NUtils::NObservable* mObserved;
};

// A smooth, slightly oval trace of n points, box about 2 * (r + 3) by 2 * (r - 3).
inline void MakeTrace(NJob::NShape& s, int n, double r = 24.0)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double radius = r + 3.0 * std::cos(2.0 * a) + 0.5 * std::sin(3.0 * a);
        s.AddPoint(radius * std::cos(a), radius * std::sin(a), 0.0);
    }
}

// An axis-aligned rectangle trace of width a and height b, points every few degrees.
inline void MakeRectangle(NJob::NShape& s, double a, double b, int n = 360)
{
    for (int i = 0; i < n; ++i) {
        const double t = i * NAngle::TWO_PI / n;
        const double c = std::cos(t);
        const double d = std::sin(t);
        const double scale = std::min(std::fabs(c) > 1e-12 ? (a / 2.0) / std::fabs(c) : 1e9,
                                      std::fabs(d) > 1e-12 ? (b / 2.0) / std::fabs(d) : 1e9);
        s.AddPoint(scale * c, scale * d, 0.0);
    }
}

inline NJob::NDrillFeature Hole(double x, double y, int system = NJob::DRILL_SYSTEM_CENTER, double diameter = 1.4)
{
    NJob::NDrillFeature f("Source", nullptr);
    f.CoordSystem.GoToID(system);
    f.StartX.SetValue(x);
    f.StartY.SetValue(y);
    f.EndX.SetValue(x);
    f.EndY.SetValue(y);
    f.Diameter.SetValue(diameter);
    return f;
}

} // namespace traytest
