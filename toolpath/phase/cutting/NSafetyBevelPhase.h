#pragma once
// The safety bevels: a small chamfer on the front (phase type 25, partial 26)
// or back (23, partial 24) edge of the finished lens, cut with an angled
// tool. The start outline is the lens's final outline (moved in by the
// reference bevel tool's bevel height on a bevelled lens), the final outline
// the lens profile's safety-bevel reference points. A partial phase cuts only
// the edge-style segments that ask for a safety bevel.
//
// The front and back phases are twins; NSafetyBevelPhase holds what they
// share and the small ways in which they differ.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NSafetyBevelPhase : public NCuttingPhase {
public:
    ~NSafetyBevelPhase() override;

    // The tool taken as an angled tool (its own radius and Z when it is not one).
    double GetCuttingRadius() const override;
    double GetCuttingZ() const override;
    void Calculate() override;

    // Correction of the tool's Z for a measured bevel width z (mm):
    // cos(complementary tool angle) * (z - the lens's bevel width).
    double CalibrateZ(double measuredWidth) const;
    void AdjustRadiusForTilt() {}
    bool IsPartial() const { return mPartial; }
    bool IsFront() const { return mFront; }

protected:
    NSafetyBevelPhase(bool front, NSpiralParameters* parameters, NJob::NShape* target);
    // Start shape and the final shape of the reference points.
    void GetSBShapes();

private:
    bool mFront;
    bool mPartial = false;
};

class NFrontSBPhase : public NSafetyBevelPhase {
public:
    NFrontSBPhase(NSpiralParameters* parameters, NJob::NShape* target);
    ~NFrontSBPhase() override;

    std::string GetDescription() const override
    {
        return IsPartial() ? "Partial front safety beveling" : "Front safety beveling";
    }
    std::string GetName() const override
    {
        return IsPartial() ? "PartialFrontSafetyBeveling" : "FrontSafetyBeveling";
    }
    void GetFrontSBShapes() { GetSBShapes(); }
    // The nearest earlier wet polishing, dry polishing or finishing phase.
    NCyclePhase* GetPrevPhase() const;
    // Solves the triangle with side b = d: C = 90 - alpha - gamma,
    // A = alpha + beta, B = 180 - C - A (degrees), then a and c by the law
    // of sines.
    static void GetFrontSBData(double d, double alpha, double beta, double gamma, double& angleC, double& c,
                               double& angleA, double& a, double& angleB, double& b);
};

class NBackSBPhase : public NSafetyBevelPhase {
public:
    NBackSBPhase(NSpiralParameters* parameters, NJob::NShape* target);
    ~NBackSBPhase() override;

    std::string GetDescription() const override
    {
        return IsPartial() ? "Partial back safety beveling" : "Back safety beveling";
    }
    std::string GetName() const override
    {
        return IsPartial() ? "PartialBackSafetyBeveling" : "BackSafetyBeveling";
    }
    void GetBackSBShapes() { GetSBShapes(); }
    // B = beta + 90 - gamma, A = alpha - beta, C = 180 - A - B (degrees).
    static void GetBackSBData(double d, double alpha, double beta, double gamma, double& angleC, double& c,
                              double& angleA, double& a, double& angleB, double& b);
};
