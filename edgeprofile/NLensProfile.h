#pragma once
// The edge profile of one eye: owns one profile of every finishing kind and
// answers, in the frame its owner asks for (view and Z base), the surface
// heights, the reference points of each kind, the merged and trimmed edge
// cross-section, the placement checks and the probe-data files.
//
// Queries never write into the job: the back safety bevel that a back
// safety-bevel width asks for is taken into account without setting the
// lens's flag.
#include "edgeprofile/NLensProfileDrill.h"
#include "edgeprofile/NLensProfileKinds.h"
#include "edgeprofile/NLensProfileSB.h"
#include "nutils/thread/NLog.h"
#include "nutils/geometry/NPoint2D.h"
#include "nutils/geometry/NPoint3D.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/text/NWString.h"

#include <string>
#include <vector>

class NChuck;
class NTopSideClamp;

namespace NEdgeProfile {

enum NProfileType {
    PROFILE_BEVEL = 1,
    PROFILE_GROOVE = 2,
    PROFILE_RIMLESS = 4,
    PROFILE_SHELF = 8,
    PROFILE_FRONT_SB = 16,
    PROFILE_BACK_SB = 32,
    PROFILE_DRILL = 64,
};

enum NProfileView { VIEW_NEGATED_Z = 0, VIEW_MIRRORED = 1, VIEW_AS_IS = 2 };

enum NProfileBase { BASE_ADD_THICKNESS = 0, BASE_NONE = 1 };

class NLensProfile_Language : public NUtils::NWLanguageDefinition {
public:
    NLensProfile_Language() : NWLanguageDefinition("NJob", "NLensProfile") { LoadText(); }
    void DefineText() override;
};

class NLensProfile : public NLensProfileBase, public NUtils::NWLanguage {
public:
    // Type bit added to a cross-section that never reached the back surface.
    static constexpr int kNoBackType = 0x200000;

    NLensProfile(int view, int base, NJob::NEye* eye, NJob::NLens* lens);
    NLensProfile(const NLensProfile&) = delete;
    NLensProfile& operator=(const NLensProfile&) = delete;
    ~NLensProfile() override;

    void SetOptions(NLensProfileOptions* options) override;
    void SetInitProbeData(std::shared_ptr<NLensCurveProbed> front, std::shared_ptr<NLensCurveProbed> back) override;
    void SetProbeData(std::shared_ptr<NLensCurveProbedBySector> front,
                      std::shared_ptr<NLensCurveProbedBySector> back) override;
    bool HasProbeData() const { return static_cast<bool>(mSectorFront); }

    void AdjustIndexForView(int type, double* index) const;
    NAngle AdjustAngleForView(int type, const NAngle& angle) const;
    void AdjustShapeForView(int type, NLensProfileReference* ref) const;
    double AdjustZPosition(double z) const;
    void AdjustZPosition(NLensProfileReference* ref) const;
    void AdjustZPosition(NLensProfileSegment* segment) const;

    using NLensProfileBase::GetEdgeProfile;
    using NLensProfileBase::GetRefPoint;
    NLensProfileReference GetRefPoint(int type, double index);
    NLensProfileReference GetRefPoint(int type, double radius, const NAngle& angle);
    std::vector<NLensProfileReference> GetRefPoints(int type);
    // What GetRefPoint gives, as plain values read bit for bit the same, with
    // the same errors. The bevel, groove and rimless points are found without
    // building the observable point; the other kinds are built as before.
    NLensProfileRefValues GetRefValues(int type, double index);
    NLensProfileRefValues GetRefValues(int type, double radius, const NAngle& angle);
    NLensProfileSegment GetEdgeProfile(int type, double index);
    void GetProfileSegments(double index, NLensProfileSegment* bevel, NLensProfileSegment* rimless,
                            NLensProfileSegment* groove, NLensProfileSegment* frontSB, NLensProfileSegment* backSB,
                            const NJob::NShapePoint& point);
    void GetEdgeSegment(NLensProfileSegment* edge, const NLensProfileSegment& bevel,
                        const NLensProfileSegment& rimless, const NJob::NShapePoint& point) const;
    void MergeSegments(NLensProfileSegment* edge, const NLensProfileSegment& frontSB,
                       const NLensProfileSegment& backSB, const NLensProfileSegment& groove,
                       const NLensProfileSegment& shelf, const NJob::NShapePoint& point) const;
    void TrimProfile(NLensProfileSegment* segment, const NJob::NShapePoint& point) const;
    void GetProfileInfo(int type, unsigned* count);
    void GetDrillProfile(int feature, std::vector<NLensProfileReference>* front,
                         std::vector<NLensProfileReference>* back);

    double GetFront(const NLensProfileReference& ref) const;
    double GetFront(double radius, const NAngle& angle) const;
    double GetBack(const NLensProfileReference& ref) const;
    double GetBack(double radius, const NAngle& angle) const;
    double CalculateShelfPoint(const NUtils::NPoint2D& p, NUtils::NPoint3D* a, NUtils::NPoint3D* b);
    double GetFrontCurve() const;
    double GetBackCurve() const;
    double GetFrontCurveTiltAtPoint(NJob::NShapePoint point) const;
    double GetMaxThickness(double radius) const;

    // Placement checks: each raises its keyed NWException when it fails.
    void CheckThicknessForFSB();
    void CheckForFSBandFrameBevelCollision();
    void CheckShelfPlacement(double allowance);
    void CheckBevelPlacement();
    void CheckGroovePlacement();
    void CheckAuxGrooveDrillCollision(NChuck* chuck, NTopSideClamp* clamp);
    void AddStringIDIfNeeded(bool flag, const char* key, std::vector<NUtils::NWStringIdVar>& list) const;

    // Probe data of the sector surfaces, groups "FrontProbeData" and "BackProbeData".
    void SaveToXml(const std::string& path);
    void LoadFromXml(const std::string& path, NProbeData* front, NProbeData* back);

    int GetView() const { return mView; }
    int GetBase() const { return mBase; }

    // The mirrored view turns an outline index about the outline's 180 degree
    // point, and finding that point walks the outline. A caller that reads
    // many reference points by index of outlines that nothing changes
    // meanwhile (a contact-point pass, a Z pass) keeps one of these alive
    // around its loop: while it lives, this thread's look-ups through the
    // profile find each outline's turning index and point count once. The
    // caller must not change the lens's edge or shelf outline inside it.
    class FixedOutlinesScope {
    public:
        explicit FixedOutlinesScope(const NLensProfile* profile);
        ~FixedOutlinesScope();
        FixedOutlinesScope(const FixedOutlinesScope&) = delete;
        FixedOutlinesScope& operator=(const FixedOutlinesScope&) = delete;

    private:
        friend class NLensProfile;
        // The turning index of the shelf (else the edge) outline, found on first use.
        double TurningIndex(bool shelf);
        int EdgeCount();

        const NLensProfile* mProfile;
        FixedOutlinesScope* mOuter;
        double mEdgeTurn = 0.0;
        double mShelfTurn = 0.0;
        int mEdgeCount = 0;
        bool mEdgeTurnKnown = false;
        bool mShelfTurnKnown = false;
        bool mEdgeCountKnown = false;
    };

    NLensProfileBevel mBevel;
    NLensProfileGroove mGroove;
    NLensProfileRimless mRimless;
    NLensProfileShelf mShelf;
    NLensProfileFrontSB mFrontSB;
    NLensProfileBackSB mBackSB;
    NLensProfileDrill mDrill;

private:
    // The innermost scope of this thread that covers this profile, or null.
    FixedOutlinesScope* ActiveScope() const;
    bool HasStyleAt(int style, const NAngle& angle) const;
    bool HasStyle(int style) const;
    // The back safety bevel applies: set on the lens, or a width given.
    bool BackSBWanted() const;
    [[noreturn]] void Raise(const char* key) const;

    int mView;
    int mBase;
    NLogSource mLogSource{"NLensProfile"};
};

} // namespace NEdgeProfile
