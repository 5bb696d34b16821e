#pragma once
// Per frame type (metal, plastic, rimless, groove) the values the operator
// wants in lens fields that a downloaded job left open, kept in the setup
// file "framepreferences.xml".

#include <memory>
#include <string>

#include "job/tray/NEye.h"
#include "job/lens/NLens.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"

// Placement and size defaults of one frame type.
class NDcsFrameGroup : public NUtils::NParamGroup {
public:
    NDcsFrameGroup(const std::string& frameType, NUtils::NParamGroup* parent);
    NDcsFrameGroup(const NDcsFrameGroup&) = delete;
    NDcsFrameGroup& operator=(const NDcsFrameGroup&) = delete;

    // Puts the parameters this frame type uses into the group.
    void AddToGroup();
    void UpdateLens(NJob::NEye& eye, NJob::NLens& lens);
    void UpdateGrooveLens(NJob::NEye& eye, NJob::NLens& lens);
    void UpdateRimlessLens(NJob::NEye& eye, NJob::NLens& lens);
    void UpdateBevelLens(NJob::NEye& eye, NJob::NLens& lens);
    void UpdateBevelGroovePlacement(NJob::NLens& lens);
    void UpdateBevelFixedModifer(NJob::NBevel* bevel);
    void UpdateBevelPercentModifer(NJob::NBevel* bevel);
    void UpdateSafetyBevel(NJob::NLens& lens);

    const std::string& GetFrameType() const { return mFrameType; }

    NUtils::NUIDoubleParam mFixedDistance;
    NUtils::NUIDoubleParam mPlacement;
    NUtils::NUIListParam mDefaultPosition;
    NUtils::NUIDoubleParam mGrooveWidth;
    NUtils::NUIDoubleParam mGrooveDepth;
    NUtils::NUIDoubleParam mFrontSBWidth;
    NUtils::NUIDoubleParam mBackSBWidth;
    NUtils::NUIBoolParam mForceDefaultSBWidths;

private:
    std::string mFrameType;
};

class NFrameGroup : public NUtils::NParamGroup {
public:
    NFrameGroup(const std::string& frameType, NUtils::NParamGroup* parent);
    NFrameGroup(const NFrameGroup&) = delete;
    NFrameGroup& operator=(const NFrameGroup&) = delete;

    void UpdateLens(NJob::NEye& eye, NJob::NLens& lens, bool applyBoxSize);
    static void SetIfEmpty(NUtils::NBoolParam& flag, bool value);
    static void SetDoubleIfEmpty(NUtils::NUIDoubleParam& param, double value);

    NUtils::NUIDoubleParam mBoxSize;
    NUtils::NUIBoolParam mForceFrontSB;
    NUtils::NUIBoolParam mForceBackSB;
    NUtils::NUIBoolParam mForcePolish;
    NDcsFrameGroup mDcs;
};

class NFramePreferences : public NUtils::NParamGroup {
public:
    static constexpr const char* mFileName = "framepreferences.xml";

    NFramePreferences();
    NFramePreferences(const NFramePreferences&) = delete;
    NFramePreferences& operator=(const NFramePreferences&) = delete;
    ~NFramePreferences() override;

    // Registers the tree as the whole of "framepreferences.xml" and loads it.
    void AddToSetupSystem();
    // The group of a frame type (1 plastic, 2 metal, 3 rimless, 4 groove);
    // "Unknown Frame Type" for any other. The group itself, not a copy: its
    // parameters hold pointers that a copy would share.
    NFrameGroup& GetFrameGroup(unsigned int frameType);
    // Fills the open fields of both lenses. The job tray is reached through
    // its eyes and lenses.
    void UpdateTray(NJob::NEye& rightEye, NJob::NLens& rightLens, NJob::NEye& leftEye, NJob::NLens& leftLens,
                    bool applyBoxSize);
    void UpdateDefaultGrooveInfo(NJob::NEye* eye);
    void UpdateTrayBevelGroovePlacement(NJob::NEye& rightEye, NJob::NLens& rightLens, NJob::NEye& leftEye,
                                        NJob::NLens& leftLens);

private:
    std::unique_ptr<NFrameGroup> mMetal;
    std::unique_ptr<NFrameGroup> mPlastic;
    std::unique_ptr<NFrameGroup> mRimless;
    std::unique_ptr<NFrameGroup> mGroove;
    bool mRegistered = false;
};
