/*
 * Fills one axis's point list from a text file, from another profile or point by point, and totals
 * its segment times. The list owns what it holds, so a caller must not delete a point it has
 * handed in.
 */
#include "toolpath/point/NPvtProfile.h"

#include <cstdio>
#include <stdexcept>

namespace {
// Lines are read in chunks of at most this many characters; a longer line
// is read as several.
constexpr int kLineBuffer = 512;
} // namespace

NPvtProfile::NPvtProfile(uint8_t axisId) : mAxisId(axisId)
{
}

NPvtProfile::NPvtProfile(uint8_t axisId, const std::string& path) : mAxisId(axisId)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return;
    char buffer[kLineBuffer];
    // Each chunk becomes a point with its line break still attached, so making sense of the text
    // is left to NPvt.
    while (std::fgets(buffer, kLineBuffer, file) != nullptr)
        mPoints.push_back(std::make_unique<NPvt>(std::string(buffer)));
    std::fclose(file);
}

NPvtProfile::NPvtProfile(const NPvtProfile* other) : mAxisId(other->mAxisId), mTimeInIU(other->mTimeInIU)
{
    mPoints.reserve(other->mPoints.size());
    for (const auto& point : other->mPoints)
        mPoints.push_back(std::make_unique<NPvt>(*point));
}

void NPvtProfile::AddPVT(NPvt* point)
{
    mPoints.emplace_back(point);
}

void NPvtProfile::InsertPVT(NPvt* point, size_t index)
{
    // Ownership is taken before the index check, so a rejected index deletes the point as the
    // exception leaves. An index equal to the count appends.
    std::unique_ptr<NPvt> owned(point);
    if (index > mPoints.size())
        throw std::out_of_range("NPvtProfile::InsertPVT");
    mPoints.insert(mPoints.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
}

int64_t NPvtProfile::GetSumOfTime() const
{
    int64_t sum = 0;
    for (const auto& point : mPoints)
        sum += point->GetTime();
    return sum;
}
