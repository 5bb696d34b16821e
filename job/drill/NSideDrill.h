/*
 * Declares the edge drill feature, the list that owns features, and the message tables for both.
 * Parameters are public members that callers read and set directly, while setup groups and check
 * lists refer to them by pointer. The list keeps its features behind unique pointers and mirrors
 * their number in NumFeatures. Insertion copies the values of the feature passed in, so the caller
 * keeps its own object.
 */
#pragma once
// Holes, slots and rectangles drilled into the edge of a lens: one feature
// (kind, start and end around the lens, diameter, depth, two tilts) and the
// ordered list of them for one eye.

#include "job/outline/NJobValidCheck.h"
#include "job/outline/NShape.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NListParam.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NJob {

class NSideDrillFeature_Language : public NUtils::NWLanguageDefinition {
public:
    // LoadText is called from this constructor rather than a base one, since a virtual call made
    // during base construction would not reach the DefineText of this class.
    NSideDrillFeature_Language() : NWLanguageDefinition("NJob", "NSideDrillFeature") { LoadText(); }
    void DefineText() override;
};

class NSideDrill_Language : public NUtils::NWLanguageDefinition {
public:
    NSideDrill_Language() : NWLanguageDefinition("NJob", "NSideDrill") { LoadText(); }
    void DefineText() override;
};

class NSideDrillFeature : public NUtils::NWLanguage {
public:
    enum FeatureType { TYPE_NONE = 0, TYPE_HOLE_SLOT = 1, TYPE_RECTANGLE = 2 };

    NSideDrillFeature(const std::string& name, NSetupGroup* parent);
    NSideDrillFeature(const NSideDrillFeature& other);
    ~NSideDrillFeature() override;
    NSideDrillFeature& operator=(const NSideDrillFeature& other);
    bool operator==(const NSideDrillFeature& other) const;

    // Sets the parameters to their defaults and ranges and registers them. The constructors call
    // it, so there is no need to call it again.
    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void SetShapePointer(NShape* shape) { mShape = shape; }
    NShape* GetShapePointer() const { return mShape; }
    void FlipFeature();
    bool IsMirrorImage(const NSideDrillFeature& other, NShape* otherShape) const;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    NUtils::NListParam Type;
    NUtils::NAngleParam StartAngle{true};
    NUtils::NDoubleParam StartDistance{true};
    NUtils::NAngleParam EndAngle{true};
    NUtils::NDoubleParam EndDistance{true};
    NUtils::NDoubleParam Diameter{true};
    NUtils::NDoubleParam Depth{true};
    NUtils::NAngleParam LateralAngle{true};
    NUtils::NAngleParam RotationalAngle{true};

private:
    // Null for a copied feature; otherwise the group that the destructor unregisters from, which
    // must outlive this feature.
    NSetupGroup* mParentGroup;
    NJobValidCheck mCheckList;
    // Members are destroyed in reverse order, so the group and the check list go before the
    // parameters they were given pointers to.
    NSetupGroup mGroup;
    NShape* mShape = nullptr;
};

class NSideDrill : public NUtils::NWLanguage {
public:
    // The largest int, used as a marker for the end of the list. InsertFeature swaps it for the
    // current count.
    static constexpr int APPEND = 2147483647;

    NSideDrill(const std::string& name, NSetupGroup* parent);
    NSideDrill(const NSideDrill& other);
    ~NSideDrill() override;
    NSideDrill& operator=(const NSideDrill& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    NSideDrillFeature& operator[](int index);
    NSideDrillFeature operator[](int index) const;
    // The stored feature itself, for reading without a copy.
    const NSideDrillFeature& GetFeature(int index) const;
    // InsertFeature passes this pointer to features added later; features already in the list keep
    // the one they have.
    void SetShapePointer(NShape* shape) { mShape = shape; }
    NShape* GetShapePointer() const { return mShape; }
    static std::string NameFeature(int index);
    void UpdateNumFeatures();
    void ClearFeatures();
    void Reset() { ClearFeatures(); }
    void AllocateStorage();
    void AddFeature(const NSideDrillFeature& feature) { InsertFeature(APPEND, feature); }
    void AddFlippedFeature(const NSideDrillFeature& feature);
    void FlipFeatures();
    void InsertFeature(int position, const NSideDrillFeature& feature);
    void DeleteFeature(int position);
    int GetNumFeatures() const { return static_cast<int>(mFeatures.size()); }

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

    // Follows the vector size after each change to the list. The one time it leads is before
    // AllocateStorage, which takes the wanted number from it.
    NUtils::NIntParam NumFeatures{true};

private:
    [[noreturn]] void Throw(const char* key) const;

    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
    NShape* mShape = nullptr;
    // Growing the vector moves only the pointers, so references to features stay valid across an
    // insertion. Declared after mGroup, it is also destroyed before it.
    std::vector<std::unique_ptr<NSideDrillFeature>> mFeatures;
};

} // namespace NJob
