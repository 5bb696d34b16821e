/*
 * Collects the motion profiles of several axes and keeps them aligned point by point. Profiles are
 * held twice: an owning list in the order added, and a table of plain pointers indexed by axis
 * name. The copy constructor and the copying add both end in AddAxisPvtProfile, which keeps the
 * two in step. The point count check and point duplication walk the table, while copying and the
 * CSV export walk the list.
 */
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include "nutils/file/NFileWriter.h"

#include <cstdio>
#include <stdexcept>

NMultiAxisPvtProfile::NMultiAxisPvtProfile(const NMultiAxisPvtProfile* other)
{
    for (const auto& profile : other->mProfiles)
        AddCopyOfAxisPvtProfile(profile.get());
}

void NMultiAxisPvtProfile::AddAxisPvtProfile(NPvtProfile* profile)
{
    mProfiles.emplace_back(profile);
    // The table doesn't own its pointers; they stay valid because the list above keeps every added
    // profile until destruction.
    mAxisTable[profile->GetName()] = profile;
}

void NMultiAxisPvtProfile::AddCopyOfAxisPvtProfile(const NPvtProfile* profile)
{
    AddAxisPvtProfile(new NPvtProfile(profile));
}

bool NMultiAxisPvtProfile::AxesHaveSameNumberOfPoints() const
{
    size_t reference = 0;
    for (const NPvtProfile* profile : mAxisTable) {
        if (profile == nullptr)
            continue;
        // Zero doubles as "no count yet", so counts 0, 5, 5 pass while 5, 0 fails.
        if (reference == 0)
            reference = profile->GetNbrOfPoints();
        if (profile->GetNbrOfPoints() != reference)
            return false;
    }
    return true;
}

void NMultiAxisPvtProfile::DuplicatePoint(size_t index)
{
    // Every axis is checked before the first insertion, so an index out of range throws with all
    // profiles still unchanged and equally long.
    for (const NPvtProfile* profile : mAxisTable)
        if (profile != nullptr && index >= profile->GetNbrOfPoints())
            throw std::out_of_range("NMultiAxisPvtProfile::DuplicatePoint");
    for (NPvtProfile* profile : mAxisTable)
        if (profile != nullptr)
            profile->InsertPVT(new NPvt(*profile->GetPoint(index)), index);
}

void NMultiAxisPvtProfile::ExportProfile(const std::string& fileName) const
{
    NFileWriter writer(fileName, NFileWriter::MODE_TEXT);
    writer.Open();
    if (!writer.IsOpen())
        return;
    std::string text;
    for (size_t axis = 0; axis < mProfiles.size(); ++axis)
        text += "Pos(mm or degree),Speed(rad/s),Time(ms),,";
    text += "\n";
    // The first profile sets the row count: with 3 points there and 5 on the second axis, the last
    // two of the second are not written.
    const size_t rows = mProfiles.empty() ? 0 : mProfiles.front()->GetNbrOfPoints();
    char field[128];
    for (size_t row = 0; row < rows; ++row) {
        for (const auto& profile : mProfiles) {
            // An axis shorter than the first keeps its columns, left empty.
            if (row >= profile->GetNbrOfPoints()) {
                text += ",,,,";
                continue;
            }
            const NPvt* point = profile->GetPoint(row);
            std::snprintf(field, sizeof field, "%f,%f,%d,,", point->GetPosition(), point->GetVelocity(),
                          static_cast<int>(point->GetTime()));
            text += field;
        }
        text += "\n";
    }
    writer.Write(text);
    writer.Close();
}
