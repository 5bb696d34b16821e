#pragma once
// The PVT points of one axis in time order. The profile owns its points.

#include "toolpath/point/NPvt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NPvtProfile {
public:
    explicit NPvtProfile(uint8_t axisId);
    // Reads a PVT text file, one point per line (see NPvt); a file that
    // cannot be opened leaves the profile empty.
    NPvtProfile(uint8_t axisId, const std::string& path);
    // Deep copy: the axis id, the time-unit flag and a copy of every point.
    explicit NPvtProfile(const NPvtProfile* other);
    NPvtProfile(const NPvtProfile&) = delete;
    NPvtProfile& operator=(const NPvtProfile&) = delete;
    virtual ~NPvtProfile() = default;

    uint8_t GetName() const { return mAxisId; }
    size_t GetNbrOfPoints() const { return mPoints.size(); }
    // The point at an index below the count (std::out_of_range otherwise).
    NPvt* GetPoint(size_t index) const { return mPoints.at(index).get(); }
    // Null when the profile is empty.
    NPvt* GetLastPoint() const { return mPoints.empty() ? nullptr : mPoints.back().get(); }

    // Takes ownership of the point.
    void AddPVT(NPvt* point);
    // Inserts before position index (at most the count); takes ownership.
    void InsertPVT(NPvt* point, size_t index);
    // Sum of all segment times (ms, or drive samples once converted).
    int64_t GetSumOfTime() const;

    // Whether the point times are already in drive samples: the drive layer
    // converts a profile's times once and marks it, so that no second sender
    // or second preparation converts them again.
    bool IsTimeInIU() const { return mTimeInIU; }
    void SetTimeInIU(bool inIU) { mTimeInIU = inIU; }

private:
    uint8_t mAxisId;
    bool mTimeInIU = false;
    std::vector<std::unique_ptr<NPvt>> mPoints;
};
