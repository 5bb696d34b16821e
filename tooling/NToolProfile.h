/*
 * Models the outline as a row of owned points that can be reached by index or by segment mask.
 * Since the mask values are single bits, a point can belong to several segments at once, and the
 * two functors hold the matching rule for the searches. The number of points is also published as
 * a parameter, which has to be kept equal to the size of the row.
 */
#pragma once
// The cross-section of a cutting tool: tool points in the (R, Z) half-plane,
// each typed with the working segment it belongs to. A plain value object.

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

// The values are combined with bitwise or: 0x102 marks a point as both bevel and flat. A new
// segment needs a bit that is not taken yet.
enum NToolSegmentType : unsigned {
    TOOL_SEGMENT_BEVEL = 0x2,
    TOOL_SEGMENT_RIMLESS = 0x4,
    TOOL_SEGMENT_GROOVE = 0x8,
    TOOL_SEGMENT_BACK_SB = 0x10,
    TOOL_SEGMENT_FRONT_SB = 0x20,
    TOOL_SEGMENT_FLAT = 0x100,
    TOOL_SEGMENT_BEVEL_TOOL = 0x200,
    TOOL_SEGMENT_FRONT_SB_TOOL = 0x1000,
    TOOL_SEGMENT_BACK_SB_TOOL = 0x2000,
    TOOL_SEGMENT_CYLINDER_TOOL = 0x8000,
    TOOL_SEGMENT_FRONT_BEVEL_LIMIT = 0x20000,
};

class NToolPoint {
public:
    NToolPoint();
    NToolPoint(double r, double z, unsigned type);
    NToolPoint(const NToolPoint& other);
    // Assigns the parameters one by one, and the copy constructor relies on it, so a new member
    // has to be added there as well.
    NToolPoint& operator=(const NToolPoint& other);
    virtual ~NToolPoint() = default;

    NUtils::NIntParam Type{true};
    NUtils::NDoubleParam R{true};
    NUtils::NDoubleParam Z{true};
    NUtils::NStringParam RLabel;
    NUtils::NStringParam ZLabel;
};

class NToolProfile_Language : public NUtils::NWLanguageDefinition {
public:
    NToolProfile_Language() : NWLanguageDefinition("NTool", "NToolProfile") { LoadText(); }
    void DefineText() override;
};

// True when the point has every bit of the type.
class FindToolPointByTypeFunctor {
public:
    explicit FindToolPointByTypeFunctor(unsigned type) : mType(type) {}
    bool operator()(const NToolPoint* point) const;

private:
    unsigned mType;
};

// A point that has just some of the bits counts as not of the type, and so ends the run that
// GetPosition measures.
class FindToolPointByNotTypeFunctor {
public:
    explicit FindToolPointByNotTypeFunctor(unsigned type) : mType(type) {}
    bool operator()(const NToolPoint* point) const { return !FindToolPointByTypeFunctor(mType)(point); }

private:
    unsigned mType;
};

class NToolProfile : public NUtils::NWLanguage {
public:
    NToolProfile();
    NToolProfile(const NToolProfile& other);
    NToolProfile& operator=(const NToolProfile& other);
    ~NToolProfile() override = default;

    // The reference survives later appends, because the vector holds pointers and the points
    // themselves do not move. Clearing, assigning or merging destroys the point.
    NToolPoint& operator[](int index);
    NToolPoint operator[](int index) const;

    void ClearToolPoints();
    void UpdateNumToolPoints();
    static std::string NameToolPoint(unsigned index);
    void AllocateStorage();
    void AddToolPoint(const NToolPoint& point);
    void NewNToolAddToolPoint(const NToolPoint& point);
    unsigned Size() const { return static_cast<unsigned>(mPoints.size()); }

    double GetRadius(double z) const;
    double GetPosition(NToolSegmentType type, double* width = nullptr) const;
    // Chosen for a plain enumerator. Two enumerators joined with | have type unsigned, which
    // converts to double and would select the overload that takes a Z position.
    double GetRadius(NToolSegmentType type) const;
    NAngle GetAngle(NToolSegmentType type) const;
    double GetBevelHeight() const;
    double GetFrontBevelHeight() const;

    void AdjustRadius(unsigned type, double delta);
    void SetRadius(unsigned type, double r);
    void AdjustZ(unsigned type, double dz);

    void MergeProfile(double zOffset, const NToolProfile& other);
    int FindMergeLocation(double zOffset, const NToolProfile& other) const;
    void PerformMerge(double zOffset, const NToolProfile& other);

    // Follows the size of mPoints, except between being set from outside and the call to
    // AllocateStorage that acts on it.
    NUtils::NIntParam NumToolPoints{true};

private:
    // Marked noreturn so that methods with a result can end in Raise without a return statement.
    [[noreturn]] void Raise(const char* key) const;
    int FirstOfType(unsigned type) const;

    std::vector<std::unique_ptr<NToolPoint>> mPoints;
};
