/*
 * Declares the manager that stands between two eyes and answers for whichever side is active. One
 * side letter picks the drill list and lens shape handed out by the inline getters. The eyes and
 * drills are references fixed at construction, while the features and shapes are raw pointers that
 * start null. As an observer the class receives changes through UpdateObserver, and as an
 * observable it can be watched in turn.
 */
#pragma once
// Keeps the front drill features of both eyes in step: one active feature and
// its mirror on the other eye, shared selection, adding and removing on both
// eyes, and the Chemistrie clip features (magnet hole, two bridge holes).

#include "job/drill/NDrill.h"
#include "job/tray/NEye.h"
#include "job/outline/NJobTypes.h"
#include "nutils/param/NObservable.h"

#include <string>
#include <vector>

namespace NJob {

class NDrillFeatureMgr : public NUtils::NObserver, public NUtils::NObservable {
public:
    // Arguments of the manager's own notifications.
    enum { NOTIFY_CHEM_X = 1, NOTIFY_CHEM_Y = 2 };
    // DrillTag values.
    enum { TAG_JOB = 0, TAG_MAGNET = 1, TAG_BRIDGE = 2 };

    NDrillFeatureMgr(NEye& right, NEye& left);
    ~NDrillFeatureMgr() override;
    // The reference members bind once and cannot be reseated, and a copy would share the raw
    // feature and shape pointers with this object.
    NDrillFeatureMgr(const NDrillFeatureMgr&) = delete;
    NDrillFeatureMgr& operator=(const NDrillFeatureMgr&) = delete;

    void SetShapePointers(NShape* right, NShape* left);
    // Anything other than 'R' selects the left eye, here and in GetActiveLensShape, so a mistyped
    // side letter silently means left.
    NDrill& GetActiveDrillFeatures() { return mActiveSide == 'R' ? mRightDrill : mLeftDrill; }
    NShape* GetActiveLensShape() { return mActiveSide == 'R' ? mRightShape : mLeftShape; }
    // Null until a feature has been made active, so test it before use. The const here does not
    // protect the feature, because the pointer handed out allows changes.
    NDrillFeature* GetActiveFeature() const { return mActiveFeature; }
    NDrillFeature* GetLinkedFeature() const { return mLinkedFeature; }
    char GetActiveSide() const { return mActiveSide; }
    bool HasLink() const;
    bool IsClipSelected();

    void AddFeature(NDrillSystemType system);
    void AddFeature(NDrillFeature& feature, bool right, bool left);
    static int GetNewFeatureIndex(const NDrill& list);
    void RemoveFeature(NDrill& list);
    void ClearAllFeatures();
    void SetActiveFeature(char side);
    void SetActiveFeature(char side, int index);
    void LinkFeatures();
    static void GetFirstActiveIndex(NEye& eye, int& index);
    bool OnRightSide() const;

    // Chemistrie clip.
    void AddChemistrieFeatures(const std::string& clipType);
    void AddClipFeatures(double magnetDiameter);
    void AddFeaturesFromJob();
    void UpdateChemFeatures(bool clip);
    double GetClipOversize() const { return GetClipOversize(mClipType); }
    double GetClipOversize(const std::string& clipType) const;
    // Returns a reference to the member, so it follows later changes of the clip type and must not
    // outlive the manager.
    const std::string& GetClipType() const { return mClipType; }
    void ExecutePreLens(NEye& eye, NEye& other);
    void ExecutePostLens(NEye& eye, NEye& other);
    void ExecutePreClip(NEye& eye, NEye& other);
    void ExecutePostClip(NEye& eye, NEye& other);
    void BackupLocations(NEye& eye, NEye& other);
    void RestoreLocations(NEye& eye, NEye& other);
    int GetInnerBridgeHoleIndex();
    void MoveBridgeHoles(double dx);

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

private:
    void AddFeatureObservers(NDrillFeature& feature);
    void RemoveFeatureObservers(NDrillFeature& feature);
    // Whether one of the two drills still holds the feature.
    bool Holds(const NDrillFeature& feature);
    void UpdateMagnetHoleType(NUtils::NObservable* source);
    void UpdateActiveEye(NUtils::NObservable* source);
    void UpdateLink(NUtils::NObservable* source);
    void UpdateObserverXValues(NUtils::NObservable* source);
    void UpdateObserverYValues(NUtils::NObservable* source);
    void UpdateGraphics(NUtils::NObservable* source);
    void UpdateLinkedFeature();
    void UpdateChemBridgeHole();
    static void NotifySelected(NDrill& list);
    void SyncActiveFeature();

    NEye& mRightEye;
    NEye& mLeftEye;
    // Members are initialized in declaration order, so both eyes are bound before these two
    // references.
    NDrill& mRightDrill;
    NDrill& mLeftDrill;
    NDrillFeature* mActiveFeature = nullptr;
    NDrillFeature* mLinkedFeature = nullptr;
    NShape* mRightShape = nullptr;
    NShape* mLeftShape = nullptr;
    char mActiveSide = 'R';
    std::string mClipType;
    std::vector<int> mSavedCoordSystems;
};

} // namespace NJob
