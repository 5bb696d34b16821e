/*
 * Rewrites the positions of a multi-axis profile in place, point by point, through one virtual
 * function per axis; the base versions hand back their own coordinate unchanged. Convert and
 * Extract share a single loop and differ only in the family of functions it calls. The backlash
 * correction is a separate pass over the C axis that neither of them runs, so a caller that wants
 * it has to call it itself. It also adds points to the profile, which the conversions do not.
 */
#include "drive/profile/NCoordinateSystem.h"

#include "nutils/file/NFileWriter.h"
#include "nutils/text/NWException.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char* kBacklashTrace = "temp\\backlash.csv";

// The position of point i on an axis, 0 when the profile lacks the axis.
double PositionOf(const NMultiAxisPvtProfile& profile, uint8_t axis, size_t i)
{
    // Only a missing axis is covered here; the index is not checked. Transform can pass any i
    // below the Z count because it has already refused axes of unequal length.
    const NPvtProfile* axisProfile = profile.GetProfile(axis);
    return axisProfile ? axisProfile->GetPoint(i)->GetPosition() : 0.0;
}

} // namespace

NCoordinateSystem::NCoordinateSystem() : mSettings(std::make_unique<NUtils::NParamGroup>("coordinate_system", nullptr, 0))
{
}

NCoordinateSystem::~NCoordinateSystem() = default;

void NCoordinateSystem::Convert(NMultiAxisPvtProfile* profile) const
{
    Transform(profile, Direction::CONVERT);
}

void NCoordinateSystem::Extract(NMultiAxisPvtProfile* profile) const
{
    Transform(profile, Direction::EXTRACT);
}

void NCoordinateSystem::Transform(NMultiAxisPvtProfile* profile, Direction direction) const
{
    if (!profile)
        return;
    if (!profile->AxesHaveSameNumberOfPoints())
        throw NUtils::NWException("NCoordinateSystem - All axes don't have the same number of points");
    // The Z axis alone sets the number of points, so a profile holding X and C but no Z passes
    // through unchanged and without an exception.
    const NPvtProfile* zAxis = profile->GetProfile('Z');
    const size_t count = zAxis ? zAxis->GetNbrOfPoints() : 0;
    const bool convert = direction == Direction::CONVERT;
    for (size_t i = 0; i < count; ++i) {
        // All five positions are read before the first SetPosition below. Read later, ConvertZ
        // would get an X that ConvertX had already rewritten.
        const double x = PositionOf(*profile, 'X', i);
        const double y = PositionOf(*profile, 'Y', i);
        const double z = PositionOf(*profile, 'Z', i);
        const double b = PositionOf(*profile, 'B', i);
        const double c = PositionOf(*profile, 'C', i);
        const NPvtProfile* xAxis = profile->GetProfile('X');
        // The rotation offsets are taken from the X axis points only and are handed to the X and Z
        // functions; without an X axis both are 0.
        const double xOffset = xAxis ? xAxis->GetPoint(i)->GetXRotationOffset() : 0.0;
        const double zOffset = xAxis ? xAxis->GetPoint(i)->GetZRotationOffset() : 0.0;

        if (NPvtProfile* axis = profile->GetProfile('X'))
            axis->GetPoint(i)->SetPosition(convert ? ConvertX(x, y, z, b, c, xOffset, zOffset)
                                                   : ExtractX(x, y, z, b, c, xOffset, zOffset));
        if (NPvtProfile* axis = profile->GetProfile('Y'))
            axis->GetPoint(i)->SetPosition(convert ? ConvertY(x, y, z, b, c) : ExtractY(x, y, z, b, c));
        if (NPvtProfile* axis = profile->GetProfile('Z'))
            axis->GetPoint(i)->SetPosition(convert ? ConvertZ(x, y, z, b, c, xOffset, zOffset)
                                                   : ExtractZ(x, y, z, b, c, xOffset, zOffset));
        if (NPvtProfile* axis = profile->GetProfile('B'))
            axis->GetPoint(i)->SetPosition(convert ? ConvertB(x, y, z, b, c) : ExtractB(x, y, z, b, c));
        // ExtractC has two offset parameters that ConvertC lacks. They are given as 0 here, so an
        // override does not receive the point's own offsets through this path.
        if (NPvtProfile* axis = profile->GetProfile('C'))
            axis->GetPoint(i)->SetPosition(convert ? ConvertC(x, y, z, b, c) : ExtractC(x, y, z, b, c, 0.0, 0.0));
    }
}

void NCoordinateSystem::AdjustForBacklash(NMultiAxisPvtProfile* profile) const
{
    if (!profile)
        return;
    NFileWriter trace(kBacklashTrace, NFileWriter::MODE_TEXT);
    trace.Open();
    NPvtProfile* cAxis = profile->GetProfile('C');
    const size_t n = cAxis ? cAxis->GetNbrOfPoints() : 0;
    const double backlash = GetCAxisBacklash();

    // How long each point has been rising, in ms; 0 outside a rising run.
    std::vector<double> rising(n, 0.0);
    // The runs are found before any point is moved, since shifted positions would spoil the
    // comparison with the previous point. Positions 0, 1, 2, 2, 3 at 10 ms each give rising times
    // 0, 10, 20, 0, 10.
    double sum = 0.0;
    for (size_t i = 1; i < n; ++i) {
        if (cAxis->GetPoint(i)->GetPosition() > cAxis->GetPoint(i - 1)->GetPosition())
            sum += static_cast<double>(cAxis->GetPoint(i)->GetTime());
        else
            sum = 0.0;
        rising[i] = sum;
    }

    char line[160];
    size_t inserted = 0;
    // The point count is read again on each turn because duplicating grows the profile. The rising
    // times keep the old numbering, so j - inserted leads back to the old index. With a backlash
    // of 0.5, positions 0, 1, 2, 2, 3 become 0, 1, 1.5, 2.5, 2, 3, 3.5.
    for (size_t j = 1; cAxis && j < cAxis->GetNbrOfPoints(); ++j) {
        const double current = cAxis->GetPoint(j)->GetPosition();
        const int time = cAxis->GetPoint(j)->GetTime();
        if (rising[j - inserted] <= 0.0)
            continue;
        if (rising[j - inserted - 1] <= 0.0 && time != 0) {
            // The run's first point keeps its old position in a copy before it.
            profile->DuplicatePoint(j);
            // Steps from the copy to the point that is to be shifted; without it the copy would
            // move and the new point would be visited again.
            ++j;
            ++inserted;
            std::snprintf(line, sizeof line, "%f,%f,%d,%d,NEW\n", current, current, time, time);
            trace.Write(line);
        }
        cAxis->GetPoint(j)->SetPosition(current + backlash);
        std::snprintf(line, sizeof line, "%f,%f,%d,%d,MOD\n", current, current + backlash, time, time);
        trace.Write(line);
    }
    trace.Close();
}

double NCoordinateSystem::ConvertX(double x, double, double, double, double, double, double) const { return x; }
double NCoordinateSystem::ConvertY(double, double y, double, double, double) const { return y; }
double NCoordinateSystem::ConvertZ(double, double, double z, double, double, double, double) const { return z; }
double NCoordinateSystem::ConvertB(double, double, double, double b, double) const { return b; }
double NCoordinateSystem::ConvertC(double, double, double, double, double c) const { return c; }
double NCoordinateSystem::ExtractX(double x, double, double, double, double, double, double) const { return x; }
double NCoordinateSystem::ExtractY(double, double y, double, double, double) const { return y; }
double NCoordinateSystem::ExtractZ(double, double, double z, double, double, double, double) const { return z; }
double NCoordinateSystem::ExtractB(double, double, double, double b, double) const { return b; }
double NCoordinateSystem::ExtractC(double, double, double, double, double c, double, double) const { return c; }
