#pragma once
// Tilt of a lens edge feature at every polar angle of the outline: a
// whole-lens type and modifier, and an ordered list of segments, each with its
// own type and modifier over an angular range that ramps in from A to B and
// out from C to D.

#include "job/outline/NJobValidCheck.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NJob {

enum NEdgeAngleType { EDGE_ANGLE_DYNAMIC = 68, EDGE_ANGLE_FIXED = 70 };

class NEdgeAngle_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeAngle_Language() : NWLanguageDefinition("NJob", "NEdgeAngle") { LoadText(); }
    void DefineText() override;
};

class NEdgeAngleSegment_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeAngleSegment_Language() : NWLanguageDefinition("NJob", "NEdgeAngleSegment") { LoadText(); }
    void DefineText() override;
};

class NEdgeAngleSegment : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    NEdgeAngleSegment(const std::string& name, NSetupGroup* parent);
    // A free-standing copy: no parent, same group name.
    NEdgeAngleSegment(const NEdgeAngleSegment& other);
    ~NEdgeAngleSegment() override;
    // Copies all six; the window check runs once, on the complete copy.
    NEdgeAngleSegment& operator=(const NEdgeAngleSegment& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    NUtils::NListParam Type;
    NUtils::NAngleParam Modifier{true};
    NUtils::NAngleParam StartAngleMin{true}; // A
    NUtils::NAngleParam StartAngleMax{true}; // B
    NUtils::NAngleParam EndAngleMax{true};   // C
    NUtils::NAngleParam EndAngleMin{true};   // D

private:
    void CheckWindow() const;

    NSetupGroup* mParentGroup;
    NJobValidCheck mCheckList;
    NSetupGroup mGroup;
    bool mCopying = false;
};

class NEdgeAngle : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr int APPEND = 2147483647;

    NEdgeAngle(const std::string& name, NSetupGroup* parent);
    NEdgeAngle(const NEdgeAngle& other);
    ~NEdgeAngle() override;
    NEdgeAngle& operator=(const NEdgeAngle& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void UpdateFieldVisibility();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    int GetNumSegments() const { return static_cast<int>(mSegments.size()); }
    NEdgeAngleSegment& operator[](int index);
    NEdgeAngleSegment operator[](int index) const;
    static std::string NameSegment(int index);
    void AddSegment(const NEdgeAngleSegment& segment) { InsertSegment(APPEND, segment); }
    void InsertSegment(int index, const NEdgeAngleSegment& segment);
    void DeleteSegment(int index);
    void ClearSegments();
    void UpdateNumSegments();
    void AllocateStorage();

    // Type id, modifier and ramp weight at the polar angle; false when a
    // result place is missing.
    bool GetEdgeAngle(const NAngle& angle, int* type, NAngle* modifier, double* weight) const;
    std::string ToString() const;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    NUtils::NUIListParam Type;
    NUtils::NUIAngleParam Modifier;
    NUtils::NIntParam NumSegments{true};
    NUtils::NUIBoolParam UseAux;

private:
    [[noreturn]] void Throw(const char* key) const;

    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
    std::vector<std::unique_ptr<NEdgeAngleSegment>> mSegments;
};

} // namespace NJob
