#pragma once
// How the edge of one eye's lens is finished: a whole-lens frame type and an
// ordered list of angular segments, each with a style of its own (including
// the front and back safety bevels).

#include "job/outline/NJobTypes.h"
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

class NEdgeStyle_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeStyle_Language() : NWLanguageDefinition("NJob", "NEdgeStyle") { LoadText(); }
    void DefineText() override;
};

class NEdgeStyleSegment_Language : public NUtils::NWLanguageDefinition {
public:
    NEdgeStyleSegment_Language() : NWLanguageDefinition("NJob", "NEdgeStyleSegment") { LoadText(); }
    void DefineText() override;
};

class NEdgeStyleSegment : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    NEdgeStyleSegment(const std::string& name, NSetupGroup* parent);
    NEdgeStyleSegment(const NEdgeStyleSegment& other);
    ~NEdgeStyleSegment() override;
    // Copies type and both angles; the angle check runs once, on the copy.
    NEdgeStyleSegment& operator=(const NEdgeStyleSegment& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Mirror about the 90 degree axis: [s, e] becomes [180 - e, 180 - s].
    void FlipSegment();
    // Writes both angles, then checks the pair once.
    void UpdateAngles(const NAngle& start, const NAngle& end);
    bool IsMirrorImage(const NEdgeStyleSegment& other) const;
    bool InRange(const NAngle& angle) const;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    NUtils::NListParam Type;
    NUtils::NAngleParam StartAngle{true};
    NUtils::NAngleParam EndAngle{true};

private:
    void CheckAngles() const;

    NSetupGroup* mParentGroup;
    NJobValidCheck mCheckList;
    NSetupGroup mGroup;
    bool mHoldCheck = false;
};

class NEdgeStyle : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr int APPEND = 2147483647;

    NEdgeStyle(const std::string& name, NSetupGroup* parent);
    NEdgeStyle(const NEdgeStyle& other);
    ~NEdgeStyle() override;
    NEdgeStyle& operator=(const NEdgeStyle& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    int GetNumSegments() const { return static_cast<int>(mSegments.size()); }
    NEdgeStyleSegment& operator[](int index);
    NEdgeStyleSegment operator[](int index) const;
    static std::string NameSegment(int index);
    void AddSegment(const NEdgeStyleSegment& segment) { InsertSegment(APPEND, segment); }
    void InsertSegment(int index, const NEdgeStyleSegment& segment);
    void DeleteSegment(int index);
    void ClearSegments();
    // Renames the segments from `from` on; those before it keep their names.
    void UpdateNumSegments(int from = 0);
    void AllocateStorage();
    void AddFlippedSegment(const NEdgeStyleSegment& segment);
    void FlipSegments();

    bool HasStyle(NFrameType type) const;
    // Segments whose angles were never set (or are out of range) are skipped.
    bool HasStyleAtAngle(NFrameType type, const NAngle& angle) const;
    // METAL, editable, no segments; forgets the type saved for a clip.
    void Reset();

    int GetSavedType() const { return mSavedType; }
    void SetSavedType(int type) { mSavedType = type; }

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    NUtils::NUIListParam Type;
    NUtils::NIntParam NumSegments{true};

private:
    [[noreturn]] void Throw(const char* key) const;
    std::unique_ptr<NEdgeStyleSegment> NewSegment(int index);

    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
    std::vector<std::unique_ptr<NEdgeStyleSegment>> mSegments;
    int mSavedType = -1;
};

} // namespace NJob
