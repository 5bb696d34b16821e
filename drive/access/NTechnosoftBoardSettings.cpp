/*
 * Converts positions, speeds, accelerations and times between load units and drive units, and
 * holds the settings of one board. Load values pass through motor rotations on the way to internal
 * units, and the reverse methods undo the same steps. With a load ratio of 0.5, 500 encoder lines
 * and a 0.001 s sample period, 10 mm is 5 rotations or 10000 counts, and 10 mm/s is 10 counts per
 * sample. The ratio, the line count and the period are divisors in the reverse direction, so they
 * must not be 0.
 */
#include "drive/access/NTechnosoftBoardSettings.h"

#include "toolpath/point/NPvtProfile.h"

#include <cmath>
#include <limits>

double NTechnosoftAxisSettings::PositionROTtoIU(double rotations) const
{
    return GetIUperRot() * rotations;
}

double NTechnosoftAxisSettings::PositionIUtoROT(double iu) const
{
    return iu / GetIUperRot();
}

double NTechnosoftAxisSettings::SpeedROTtoIU(double rotationsPerSecond) const
{
    return GetIUperRot() * rotationsPerSecond * mSamplePeriod;
}

double NTechnosoftAxisSettings::SpeedIUtoROT(double iu) const
{
    return iu / GetIUperRot() / mSamplePeriod;
}

double NTechnosoftAxisSettings::AccelerationROTtoIU(double rotationsPerSecond2) const
{
    // The period enters twice because acceleration is per second squared; with 2000 counts per
    // rotation and 0.001 s, 5 rotations/s² give 0.01.
    return GetIUperRot() * rotationsPerSecond2 * mSamplePeriod * mSamplePeriod;
}

double NTechnosoftAxisSettings::AccelerationIUtoROT(double iu) const
{
    return iu / GetIUperRot() / mSamplePeriod / mSamplePeriod;
}

long NTechnosoftAxisSettings::POStoIU(double position) const
{
    const double iu = std::round(PositionROTtoIU(ConvertLoadUnitsToRotations(position)));
    // NaN fails every comparison below and would reach the cast, which is undefined for it.
    // Infinities are not caught here; they saturate at the limits.
    if (std::isnan(iu))
        return 0;
    // 2^63 is the first double past the range of long.
    constexpr double limit = 9223372036854775808.0;
    if (iu >= limit)
        return std::numeric_limits<long>::max();
    // Strictly less, because -2^63 itself fits in a long while +2^63 does not.
    if (iu < -limit)
        return std::numeric_limits<long>::min();
    return static_cast<long>(iu);
}

double NTechnosoftAxisSettings::IUtoPOS(long iu) const
{
    return ConvertRotationsToLoadUnits(PositionIUtoROT(static_cast<double>(iu)));
}

double NTechnosoftAxisSettings::SPDtoIU(double speed) const
{
    // The sign is dropped, so direction does not survive a round trip: -10 comes back as 10.
    return std::fabs(SpeedROTtoIU(ConvertLoadUnitsToRotations(speed)));
}

double NTechnosoftAxisSettings::IUtoSPD(double iu) const
{
    return std::fabs(ConvertRotationsToLoadUnits(SpeedIUtoROT(iu)));
}

double NTechnosoftAxisSettings::ACCtoIU(double acceleration) const
{
    return std::fabs(AccelerationROTtoIU(ConvertLoadUnitsToRotations(acceleration)));
}

double NTechnosoftAxisSettings::IUtoACC(double iu) const
{
    return std::fabs(ConvertRotationsToLoadUnits(AccelerationIUtoROT(iu)));
}

void NTechnosoftAxisSettings::TimeToIU(std::vector<int>& times) const
{
    double sum = 0.0;
    long previous = 0;
    for (int& time : times) {
        // The fraction stays in the running sum. With a 0.003 s period, two points of 5 ms give
        // sums of 1.67 and 3.33, totals of 1 and 3, and so times of 1 and 2; truncating each alone
        // would give 1 and 1.
        sum += time / 1000.0 / mSamplePeriod;
        const double total = std::trunc(sum);
        // Casting a non-finite or too large double to long is undefined, so such totals become 0
        // or are capped at 9e18 first.
        const long cumulative = !std::isfinite(total) ? 0 : std::fabs(total) < 9.0e18 ? static_cast<long>(total)
                                : total > 0                                         ? 9000000000000000000L
                                                                                    : -9000000000000000000L;
        const long samples = cumulative - previous;
        time = samples > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
               : samples < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                           : static_cast<int>(samples);
        // Keeps the unclamped total, so a clamped time does not shift the points after it.
        previous = cumulative;
    }
}

void NTechnosoftAxisSettings::TimeToIU(NPvtProfile* profile) const
{
    if (!profile)
        return;
    std::vector<int> times;
    times.reserve(profile->GetNbrOfPoints());
    for (size_t i = 0; i < profile->GetNbrOfPoints(); ++i)
        times.push_back(profile->GetPoint(i)->GetTime());
    // The points are converted as one list because each result depends on the total before it.
    // Convert a profile only once: a second call would take the samples for milliseconds.
    TimeToIU(times);
    for (size_t i = 0; i < times.size(); ++i)
        profile->GetPoint(i)->SetTime(times[i]);
}

int32_t NTechnosoftAxisSettings::ToInt32(long iu)
{
    // For example, 3000000000 becomes 2147483647 instead of wrapping to a negative count.
    if (iu > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (iu < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(iu);
}

NTechnosoftBoardSettings::NTechnosoftBoardSettings(uint8_t id, const std::string& name, const std::string& setupFile)
    : mId(id), mName(name), mSetupFile(setupFile)
{
}

// Written out because std::atomic cannot be copied; the index is loaded as a plain value. A new
// member must be added here too, or copies get its default.
NTechnosoftBoardSettings::NTechnosoftBoardSettings(const NTechnosoftBoardSettings& other)
    : mAxisSettings(other.mAxisSettings),
      mId(other.mId),
      mName(other.mName),
      mSetupFile(other.mSetupFile),
      mSetupIndex(other.mSetupIndex.load()),
      mSoftwareFile(other.mSoftwareFile),
      mGroups(other.mGroups),
      mExpectedFirmware(other.mExpectedFirmware)
{
}
