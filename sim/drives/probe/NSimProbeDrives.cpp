/*
 * Simulates a probe carried by the X, Z and C drives: it replays their motion, works out the probe
 * reading along the path and stores results in the drives' own memory and variables. SetAxes has
 * to succeed before Follow or OnFunction does anything. OnFunction arms a recording or a search,
 * and Follow then cuts the motion since its last look into straight legs for Walk, which records
 * points and tests the search. Positions stay in drive units and are scaled to millimetres or
 * degrees only for readings and sampling steps.
 */
#include "sim/drives/probe/NSimProbeDrives.h"

#include "sim/drives/NTmlSimulationImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NSimProbeDrivesDetail {

using Drive = NTmlSimulation::Impl::Drive;

// Samples of one look at the drives: a walk longer than this is cut into
// coarser steps rather than holding the bus.
constexpr long kMaxSamples = 200000;
// Radius at which a turn of C is measured for the sampling step.
constexpr double kSampleRadius = 50.0;
constexpr double kDrivesPi = 3.14159265358979323846;

// An axis unit carries the drive's direction; the probe's is a size.
bool ValidUnit(double unit) { return std::isfinite(unit) && unit != 0.0; }

// Joins two 16-bit words, low word first; an address with no entry counts as 0. The cast through
// int32_t restores the sign, so 0xFFFE followed by 0xFFFF reads as -2.
long ReadLong(const Drive& drive, uint16_t address)
{
    auto word = [&](uint16_t at) -> uint32_t {
        auto it = drive.mMemory.find(at);
        return it == drive.mMemory.end() ? 0u : it->second;
    };
    const uint32_t value = word(address) | (word(static_cast<uint16_t>(address + 1)) << 16);
    return static_cast<int32_t>(value);
}

// Mirrors ReadLong's word order. The value is narrowed to 32 bits first, so a caller must keep it
// in that range, as ProbeIu does by clamping.
void WriteLong(Drive& drive, uint16_t address, long value)
{
    const auto raw = static_cast<uint32_t>(static_cast<int32_t>(value));
    drive.mMemory[address] = static_cast<uint16_t>(raw & 0xFFFF);
    drive.mMemory[static_cast<uint16_t>(address + 1)] = static_cast<uint16_t>(raw >> 16);
}

// Only the low 16 bits count and they are signed: 0xFFFF gives -1, which is why callers test
// counters for values below 0.
int16_t IntVariable(const Drive& drive, const char* name) { return static_cast<int16_t>(drive.Get(name) & 0xFFFF); }

// A null drive counts as not recording, so Record can pass on FindDrive's result unchecked.
bool Recording(const Drive* drive) { return drive && IntVariable(*drive, "vProbingState") > 1; }

} // namespace NSimProbeDrivesDetail

using namespace NSimProbeDrivesDetail;

// Assigning a fresh object drops the axes, the workpiece and a running search together, so the
// set-up calls have to be repeated afterwards.
void NSimProbeDrives::Reset() { *this = NSimProbeDrives(); }

void NSimProbeDrives::SetAxes(const Axes& axes)
{
    mAxes = axes;
    // ProbeIu divides by the probe unit, hence the extra demand that it be positive; the axis
    // units may be negative.
    mConfigured = ValidUnit(axes.mX.mUnit) && ValidUnit(axes.mZ.mUnit) && ValidUnit(axes.mC.mUnit) &&
                  ValidUnit(axes.mProbeUnit) && axes.mProbeUnit > 0.0;
    // Makes the next Follow take a new starting point instead of walking from a position measured
    // with the previous axes.
    mHaveLast = false;
}

void NSimProbeDrives::SetWorkpiece(std::shared_ptr<const NSimWorkpiece> piece) { mPiece = std::move(piece); }

// Converts millimetres to probe units, so 1.25 mm at 0.01 mm per unit gives 125. Clamping to the
// 32-bit range keeps a huge reading from wrapping when it is stored.
long NSimProbeDrives::ProbeIu(double mm) const
{
    const double iu = std::round(mm / mAxes.mProbeUnit);
    return static_cast<long>(std::clamp(iu, -2147483648.0, 2147483647.0));
}

double NSimProbeDrives::ReadingAt(const Position& at) const
{
    return mHead.Reading(mPiece.get(), at.mX * mAxes.mX.mUnit, at.mZ * mAxes.mZ.mUnit, at.mC * mAxes.mC.mUnit);
}

NSimProbeDrives::Position NSimProbeDrives::Lerp(const Position& a, const Position& b, double t) const
{
    return {a.mX + t * (b.mX - a.mX), a.mZ + t * (b.mZ - a.mZ), a.mC + t * (b.mC - a.mC)};
}

void NSimProbeDrives::Follow(Impl& impl)
{
    if (!mConfigured)
        return;
    Drive* x = impl.FindDrive(mAxes.mX.mId);
    Drive* z = impl.FindDrive(mAxes.mZ.mId);
    Drive* c = impl.FindDrive(mAxes.mC.mId);
    if (!x || !z || !c)
        return;
    // Time passes for every drive alike: the axes are seen together.
    impl.RunClock();
    const Position now{static_cast<double>(x->Get("APOS")), static_cast<double>(z->Get("APOS")),
                       static_cast<double>(c->Get("APOS"))};
    // A point list shorter than the count already used has been restarted, so the old indexes mean
    // nothing. Starting again from the present position leaves no new points and no leg to walk.
    if (!mHaveLast || x->mRunPoints.size() < mRunX || z->mRunPoints.size() < mRunZ ||
        c->mRunPoints.size() < mRunC) {
        mLast = now;
        mHaveLast = true;
        mRunX = x->mRunPoints.size();
        mRunZ = z->mRunPoints.size();
        mRunC = c->mRunPoints.size();
    }
    const bool watching = mSearch != Search::None || mInitialRecording || mTrigger >= 0;
    if (watching) {
        // The profile points run since the last look, the drives' together
        // (a profile's axes share the points' times), then where they are.
        const size_t newX = x->mRunPoints.size() - mRunX;
        const size_t newZ = z->mRunPoints.size() - mRunZ;
        const size_t newC = c->mRunPoints.size() - mRunC;
        const size_t steps = std::max({newX, newZ, newC});
        // Spreads a drive's new points over the common number of steps by rounding up. With 2
        // points and 4 steps, steps 1 and 2 take the first point, 3 and 4 the second, so the last
        // step lands on the drive's last point. A drive without new points stays put until the
        // closing leg to the present position.
        auto at = [&](const Drive& drive, size_t before, size_t added, size_t step, double stay) {
            if (added == 0)
                return stay;
            const size_t index = before + (step * added + steps - 1) / steps - 1;
            return static_cast<double>(drive.mRunPoints[index].mPosition);
        };
        Position from = mLast;
        for (size_t step = 1; step <= steps; ++step) {
            const Position to{at(*x, mRunX, newX, step, mLast.mX), at(*z, mRunZ, newZ, step, mLast.mZ),
                              at(*c, mRunC, newC, step, mLast.mC)};
            if (to.mX != from.mX || to.mZ != from.mZ || to.mC != from.mC)
                Walk(impl, from, to);
            from = to;
        }
        if (now.mX != from.mX || now.mZ != from.mZ || now.mC != from.mC)
            Walk(impl, from, now);
    }
    // The counts advance even when nothing is watched; otherwise a function started later would
    // replay motion that came before it.
    mRunX = x->mRunPoints.size();
    mRunZ = z->mRunPoints.size();
    mRunC = c->mRunPoints.size();
    mLast = now;
    mReading = ReadingAt(now);
    z->Set("APOS2", static_cast<int32_t>(ProbeIu(mReading)));
}

// Samples one straight leg. Within each sample, expected positions come first, then initial
// points, then the search test, so points up to the end of the sample that meets the search are
// still stored.
void NSimProbeDrives::Walk(Impl& impl, const Position& from, const Position& to)
{
    const double dx = std::fabs((to.mX - from.mX) * mAxes.mX.mUnit);
    const double dz = std::fabs((to.mZ - from.mZ) * mAxes.mZ.mUnit);
    // Turns degrees into arc length at the sampling radius: 90 degrees at 50 mm is about 78.5 mm,
    // so a pure turn is sampled as finely as a linear move.
    const double dc = std::fabs((to.mC - from.mC) * mAxes.mC.mUnit) * kDrivesPi / 180.0 * kSampleRadius;
    const double longest = std::max({dx, dz, dc});
    const long samples = std::clamp(static_cast<long>(std::ceil(longest / kSampleMm)), 1L, kMaxSamples);

    Drive* trigger = mTrigger >= 0 ? impl.FindDrive(mTrigger) : nullptr;
    auto triggerValue = [&](const Position& p) {
        if (mTrigger == mAxes.mX.mId)
            return p.mX;
        if (mTrigger == mAxes.mZ.mId)
            return p.mZ;
        return p.mC;
    };
    const double a = triggerValue(from);
    const double b = triggerValue(to);

    for (long i = 1; i <= samples; ++i) {
        const double t0 = static_cast<double>(i - 1) / static_cast<double>(samples);
        const double t1 = static_cast<double>(i) / static_cast<double>(samples);
        // Expected positions passed in this step, at the exact place each is passed.
        while (trigger && b != a && mNextExpected < mExpected.size()) {
            const double e = static_cast<double>(mExpected[mNextExpected]);
            const double t = (e - a) / (b - a);
            // Each sample owns the span after t0 up to and including t1, and the first also owns t
            // = 0, so a position on a boundary is taken once. Going from 100 to 200, an expected
            // 150 gives t = 0.5. Positions are taken strictly in list order: one not yet reached
            // holds back those behind it.
            if (!(t > t0 || (i == 1 && t >= 0.0)) || t > t1)
                break;
            const Position at = Lerp(from, to, t);
            Record(impl, at, ReadingAt(at));
            ++mNextExpected;
        }
        // The initial probing records every kInitialStepMm of X travel.
        while (mInitialRecording && to.mX != from.mX) {
            const double direction = to.mX > from.mX ? 1.0 : -1.0;
            // The step is converted to drive units by the size of the unit; its sign is left out
            // because direction is already in drive units.
            const double mark = mInitialLastX + direction * kInitialStepMm / std::fabs(mAxes.mX.mUnit);
            const double t = (mark - from.mX) / (to.mX - from.mX);
            if (t < 0.0 || t > t1)
                break;
            const Position at = Lerp(from, to, t);
            RecordInitial(impl, at, ReadingAt(at));
            // Uses the exact mark rather than the interpolated position, so rounding does not
            // build up. It also moves on when the table is full, which lets the loop end.
            mInitialLastX = mark;
        }
        const Position at = Lerp(from, to, t1);
        const double reading = ReadingAt(at);
        if (CheckSearch(impl, at, reading))
            break;
    }
}

// Stores one point in each drive that is recording, at that drive's own counter. X and C entries
// take 2 words and Z entries 4, for position and reading: with a count of 3, Z writes its position
// at offset 12 and its reading at 14. A full table drops the point and leaves the counter alone.
void NSimProbeDrives::Record(Impl& impl, const Position& at, double reading)
{
    const struct {
        uint8_t mId;
        int mWords;
    } drives[] = {{mAxes.mX.mId, 2}, {mAxes.mZ.mId, 4}, {mAxes.mC.mId, 2}};
    for (const auto& entry : drives) {
        Drive* drive = impl.FindDrive(entry.mId);
        if (!Recording(drive))
            continue;
        const int count = IntVariable(*drive, "vProbeCounter");
        if (count < 0 || count >= kMaxPoints)
            continue;
        const auto address = static_cast<uint16_t>(kRecordAddress + count * entry.mWords);
        if (entry.mId == mAxes.mX.mId) {
            WriteLong(*drive, address, std::lround(at.mX));
        } else if (entry.mId == mAxes.mZ.mId) {
            WriteLong(*drive, address, std::lround(at.mZ));
            WriteLong(*drive, static_cast<uint16_t>(address + 2), ProbeIu(reading));
        } else {
            WriteLong(*drive, address, std::lround(at.mC));
        }
        drive->Set("vProbeCounter", count + 1);
        drive->Set("vProbeTicks", drive->Get("vProbeTicks") + 1);
    }
}

// Puts X, Z and the reading together in the Z drive, 6 words per point, so point 2 starts at
// offset 12. It shares the record address and counter with Record.
void NSimProbeDrives::RecordInitial(Impl& impl, const Position& at, double reading)
{
    mInitialLastX = at.mX;
    Drive* z = impl.FindDrive(mAxes.mZ.mId);
    if (!z)
        return;
    const int count = IntVariable(*z, "vProbeCounter");
    if (count < 0 || count >= kMaxInitialPoints)
        return;
    const auto address = static_cast<uint16_t>(kRecordAddress + count * 6);
    WriteLong(*z, address, std::lround(at.mX));
    WriteLong(*z, static_cast<uint16_t>(address + 2), std::lround(at.mZ));
    WriteLong(*z, static_cast<uint16_t>(address + 4), ProbeIu(reading));
    z->Set("vProbeCounter", count + 1);
}

bool NSimProbeDrives::CheckSearch(Impl& impl, const Position& at, double reading)
{
    bool met = false;
    // Strictly greater: from 1.0 with a level of 0.2, a reading of 1.2 is not enough, while 1.3
    // is.
    if (mSearch == Search::Change)
        met = std::fabs(reading - mSearchStart) > mSearchLevel;
    else if (mSearch == Search::Cross)
        met = (mSearchStart - mSearchLevel) * (reading - mSearchLevel) < 0.0 || reading == mSearchLevel;
    if (!met)
        return false;
    mSearch = Search::None;
    mInitialRecording = false;
    if (Drive* z = impl.FindDrive(mAxes.mZ.mId)) {
        z->Set("vEdgeX", static_cast<int32_t>(std::lround(at.mX)));
        z->Set("vEdgeC", static_cast<int32_t>(std::lround(at.mC)));
        z->Set("vEdgeP", static_cast<int32_t>(ProbeIu(reading)));
        // The level was copied when the search began, so clearing it here affects only the next
        // search, which needs a new value.
        z->Set("vEdgeRange", 0);
    }
    return true;
}

void NSimProbeDrives::OnFunction(Impl& impl, uint8_t driveId, const std::string& label)
{
    if (!mConfigured)
        return;
    Drive* drive = impl.FindDrive(driveId);
    if (!drive)
        return;
    const bool probeDrive = driveId == mAxes.mX.mId || driveId == mAxes.mZ.mId || driveId == mAxes.mC.mId;
    if (!probeDrive)
        return;
    // The function starts from where the axes are now.
    Follow(impl);
    const bool zDrive = driveId == mAxes.mZ.mId;

    if (label == "fctStartProbing") {
        drive->Set("vProbingState", 2);
        drive->Set("vProbeCounter", 0);
        drive->Set("vProbeTicks", 0);
        if (IntVariable(*drive, "vTriggerAxis") == 1) {
            // Each expected position takes two words, so the limit keeps the list from running
            // past the 16-bit address space and wrapping to its beginning.
            const int count = std::clamp<int>(IntVariable(*drive, "vExpectedCount"), 0,
                                              zDrive ? (0x10000 - kExpectedAddressZ) / 2
                                                     : (0x10000 - kExpectedAddress) / 2);
            const uint16_t address = zDrive ? kExpectedAddressZ : kExpectedAddress;
            mExpected.clear();
            for (int k = 0; k < count; ++k)
                mExpected.push_back(ReadLong(*drive, static_cast<uint16_t>(address + 2 * k)));
            mNextExpected = 0;
            mTrigger = driveId;
        }
    } else if (label == "fctStopProbing") {
        drive->Set("vProbingState", 0);
        // Stopping another drive ends only that drive's recording; the expected list lives until
        // its own drive stops.
        if (mTrigger == driveId) {
            mTrigger = -1;
            mExpected.clear();
        }
    } else if (label == "fctFindEdge" && zDrive) {
        mSearch = Search::Change;
        mSearchStart = mReading;
        // The range is a distance here, so its sign is dropped; the initial probe below keeps it,
        // as its level is a reading that may be negative.
        mSearchLevel = std::fabs(static_cast<double>(drive->Get("vEdgeRange")) * mAxes.mProbeUnit);
        mInitialRecording = false;
        CheckSearch(impl, mLast, mReading);
    } else if (label == "fctInitialProbe" && zDrive) {
        mSearch = Search::Cross;
        mSearchStart = mReading;
        mSearchLevel = static_cast<double>(drive->Get("vEdgeRange")) * mAxes.mProbeUnit;
        drive->Set("vProbeCounter", 0);
        mInitialRecording = true;
        // Stores the starting point as entry 0 and sets the X position from which the marks are
        // counted. The check that follows ends the search at once if the probe already reads the
        // level.
        RecordInitial(impl, mLast, mReading);
        CheckSearch(impl, mLast, mReading);
    }
}
