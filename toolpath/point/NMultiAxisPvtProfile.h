#pragma once
// The axis profiles that run together as one motion, handed from tool-path
// planning to the drive layer. The planner builds it; the drive layer works on
// its own copy (filters it, marks it adjusted and streams it). Owns its axis
// profiles.

#include "toolpath/point/NPvtProfile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NMultiAxisPvtProfile {
public:
    NMultiAxisPvtProfile() = default;
    // Deep copy of each axis profile, in order; the copy is not adjusted.
    explicit NMultiAxisPvtProfile(const NMultiAxisPvtProfile* other);
    NMultiAxisPvtProfile(const NMultiAxisPvtProfile&) = delete;
    NMultiAxisPvtProfile& operator=(const NMultiAxisPvtProfile&) = delete;
    virtual ~NMultiAxisPvtProfile() = default;

    // Takes ownership; a later profile of the same axis id takes over the
    // axis's table entry, both stay owned.
    void AddAxisPvtProfile(NPvtProfile* profile);
    // Adds a deep copy; the caller keeps its own.
    void AddCopyOfAxisPvtProfile(const NPvtProfile* profile);
    bool HasProfile(uint8_t axisId) const { return mAxisTable[axisId] != nullptr; }
    // The profile of the axis id, or null.
    NPvtProfile* GetProfile(uint8_t axisId) const { return mAxisTable[axisId]; }
    // The axis profiles in the order they were added.
    size_t GetNbrOfAxes() const { return mProfiles.size(); }
    NPvtProfile* GetAxisProfile(size_t index) const { return mProfiles.at(index).get(); }

    // Walks the axes by id: the first non-empty profile sets the count every
    // later profile must match; empty profiles before it are accepted.
    bool AxesHaveSameNumberOfPoints() const;
    void SetDataAdjusted() { mDataAdjusted = true; }
    bool IsDataAdjusted() const { return mDataAdjusted; }
    // In every axis (ids 0 to 255), inserts a copy of the point at index
    // before it; index must be below each profile's count.
    void DuplicatePoint(size_t index);
    // Writes the profile as CSV, four columns per axis (position, velocity,
    // time, empty) and one row per point of the first axis.
    void ExportProfile(const std::string& fileName) const;

private:
    bool mDataAdjusted = false;
    std::array<NPvtProfile*, 256> mAxisTable{};
    std::vector<std::unique_ptr<NPvtProfile>> mProfiles;
};
