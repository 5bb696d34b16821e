#pragma once
// The frame bevel of one lens: the Z of the bevel apex along the edge, from
// the lens's bevel settings (position type, modifier, curve, edge angle), the
// surfaces, the bevel tool and the bevel options; the edge reference point
// and the edge cross-section built from it. The groove, shelf and
// safety-bevel profiles derive from it.
#include "edgeprofile/NLensProfileBase.h"
#include "nutils/param/NObserver.h"
#include "nutils/text/NWLanguage.h"

class NBevelTool;

namespace NJob {
class NBevel;
class NLensCurve;
class NShape;
} // namespace NJob

namespace NEdgeProfile {

class NLensProfileBevel_Language : public NUtils::NWLanguageDefinition {
public:
    NLensProfileBevel_Language() : NWLanguageDefinition("NJob", "NLensProfileBevel") { LoadText(); }
    void DefineText() override;
};

class NLensProfileBevel : public NLensProfileBase, public NUtils::NObserver {
public:
    NLensProfileBevel(NJob::NEye* eye, NJob::NLens* lens);
    // Copies carry the fit as it is and do not watch the job.
    NLensProfileBevel(const NLensProfileBevel& other);
    NLensProfileBevel& operator=(const NLensProfileBevel& other);
    ~NLensProfileBevel() override;

    NLensProfileReference GetRefPoint(double index) override;
    NLensProfileReference GetRefPoint(double radius, const NAngle& angle) override;
    NLensProfileSegment GetEdgeProfile(double index) override;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    // The values this class's GetRefPoint gives (the frame bevel's, not those
    // of a derived kind), found without building the observable point; the
    // same errors in the same cases.
    NLensProfileRefValues BevelRefValues(double index);
    NLensProfileRefValues BevelRefValues(double radius, const NAngle& angle);

    void SetRecalculate(bool recalculate) { mRecalculate = recalculate; }
    bool IsRecalculatePending() const { return mRecalculate; }
    bool IsBevelValid() const { return mValid; }
    double GetPrism() const { return mPrism; }
    NAngle GetPrismAxis() const { return mPrismAxis; }
    double GetBaseOffset() const { return mBaseOffset; }

    double GetBevel(const NLensProfileReference& ref, const NJob::NBevel& bevel, const NJob::NShape& shape);
    double GetBevel(const NLensProfileRefValues& ref, const NJob::NBevel& bevel, const NJob::NShape& shape);

    void GetAutomaticBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double back, double* z);
    void GetBackBevelIfRequested(int type, const NJob::NBevel& bevel, double back, double* z);
    void GetCenterBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double back, double* z);
    void GetBaseBevelIfRequestedNew(int type, const NLensProfileReference& ref, const NJob::NBevel& bevel,
                                    const NJob::NShape& shape, double front, double back, double* z);
    void GetBasePctBevelIfRequested(int type, const NLensProfileReference& ref, const NJob::NBevel& bevel,
                                    const NJob::NShape& shape, double* z);
    void GetFixedBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double* z);
    void GetPercentBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double back, double* z);
    void GetFrontBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double* z);
    void GetBaseBevelIfRequested(int type, const NLensProfileReference& ref, const NJob::NBevel& bevel,
                                 const NJob::NShape& shape, double* z);

    void VerifyFrontShelf(double front, double* z) const;

    void FindPrism(const NJob::NBevel& bevel);
    void RecalculateBasePercent(const NJob::NBevel& bevel, const NJob::NShape& shape);
    void RecalculateBaseFixed(const NJob::NBevel& bevel, const NJob::NShape& shape);
    void CalculateBasePctBevelOffset(const NJob::NLensCurve& base, const NJob::NBevel& bevel,
                                     const NJob::NShape& shape);
    void CalculateBaseBevelOffset(const NJob::NLensCurve& base, const NJob::NBevel& bevel, const NJob::NShape& shape);
    void GetPctFrontAndBackShelf(const NJob::NBevel& bevel, const NJob::NShape& shape, double h, double* front,
                                 double* back);
    void GetFrontAndBackShelf(const NJob::NLensCurve& base, const NJob::NShape& shape, double h, double* front,
                              double* back) const;
    void AdjustBaseModifier(const NJob::NBevel& bevel, const NJob::NShape& shape);
    double GetBaseBevel(const NLensProfileReference& ref, const NJob::NBevel& bevel, const NJob::NShape& shape);

    double GetFrontShelfLength(double index);
    double GetBackShelfLength(double index);
    bool WasAutomaticCenteringUsed() const;

    // Z of a base curve of that many diopters, with a prism, at (angle, r).
    static double BaseCurveZ(double curve, double prism, const NAngle& prismAxis, const NAngle& angle, double r);

protected:
    // The profile's tool as a bevel tool; none for a shelf or groove profile.
    const NBevelTool* BevelTool() const;
    double BevelHeight() const;
    [[noreturn]] void ThrowInvalid(const char* route) const;

    NUtils::NWLanguage mLanguage;
    double mPrism = 0.0;
    NAngle mPrismAxis;
    double mBaseOffset = 0.0;
    bool mValid = true;
    bool mRecalculate = true;
    bool mShelf = false;
    bool mGroove = false;

private:
    void Watch(bool watch);
    // The outline's decentration, taken from a copy so that the job is not written.
    void UpdateDecentration(const NJob::NShape& shape);
    bool mWatching = false;
    bool mDecentrationKnown = false;
    double mDecentrationX = 0.0;
    double mDecentrationY = 0.0;
};

} // namespace NEdgeProfile
