/*
 * Runs the probe through variables and functions in the memory of three axis drives, which record
 * the points themselves during a pass and hand them over afterwards in internal units. A command
 * writes its settings and starts a drive function; the outcome comes back through the update
 * methods, which poll the drives and store what they find in observed parameters. FastUpdate keeps
 * mProbing current and watches for a tip leaving the lens, while SlowUpdate collects edge results.
 * The trigger axis has to be chosen before the expected positions are written and before probing
 * starts, since both steps pick their drive by it.
 */
#include "machine/probe/NProbe_RevA.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "machine/part/NCycleExceptions.h"
#include "nutils/file/NFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

using NUtils::NWException;

namespace {

using NProbeTips::TipName;

// The expected positions' areas run to the end of the drive's memory.
constexpr long kExpectedCapacity = (0x10000 - 0xFE00) / 2;
// The Z drive's area is half as large: 0x100 words at two words per position hold 128 positions,
// against 256 on the other drives.
constexpr long kExpectedCapacityZ = (0x10000 - 0xFF00) / 2;

// A drive value that came back in fewer words than asked: no point beyond it.
long ValueAt(const std::vector<long>& values, size_t index) { return index < values.size() ? values[index] : 0; }

} // namespace

// Null tells the caller that this variant does not apply. The motion system is tested here because
// the constructor uses it at once to fetch the boards. The caller takes over the new object.
NProbe_RevA* NProbe_RevA::CreateIfRevMatch(bool simulation, const std::string& revision, NMotionSystem* motionSystem,
                                           NTechnosoftGroup* group, NTechnosoftMotionSystem* technosoft,
                                           bool highResolution)
{
    if (simulation || revision != "A" || !technosoft)
        return nullptr;
    return new NProbe_RevA(motionSystem, group, technosoft, highResolution);
}

// The board names follow the operator's axes, not those used here: board Y drives X and board X
// drives Z, just as the texts call the X offset Y-Size and the Z offset X-Bevel. The drive
// pointers are kept for the updates and commands, so the boards must outlive the probe.
NProbe_RevA::NProbe_RevA(NMotionSystem* motionSystem, NTechnosoftGroup* group, NTechnosoftMotionSystem* technosoft,
                         bool highResolution)
    : NProbe("RevA", motionSystem, group, highResolution),
      mXDrive(technosoft->GetBoard("Y")),
      mZDrive(technosoft->GetBoard("X")),
      mCDrive(technosoft->GetBoard("C"))
{
    // Has to come before the commands, as the start and stop commands observe it in their
    // constructors.
    mProbing.Init(false, "Probing");

    auto* init = new NCommandInit(this);
    AddCommand(init, true);
    SetInitCommand(init);
    mCommandFindEdge = new NCommandFindEdge(this);
    AddCommand(mCommandFindEdge, false);
    mCommandStartProbing = new NCommandStartProbing(this);
    AddCommand(mCommandStartProbing, false);
    mCommandStopProbing = new NCommandStopProbing(this);
    AddCommand(mCommandStopProbing, false);
    mCommandInitialProbe = new NCommandInitialProbe(this);
    AddCommand(mCommandInitialProbe, false);
    mCommandLinearTest = new NCommandLinearTest(this);
    AddCommand(mCommandLinearTest, true);
    mCommandStopProbing->ExecuteWhenStopping();

    // The setup is loaded first because the tip readings add their offsets to the raw value; the
    // thickness comes last because it is the difference of those readings.
    LoadSetup(false);
    UpdateReadingMM();
    UpdateThickness();
    // Starts as homed, so that a 0 found by the first SlowUpdate counts as a change and is logged.
    mLastHomed = 1;
}

// Deleting the commands here lets the start and stop commands leave mProbing's observers while
// this object is still whole.
NProbe_RevA::~NProbe_RevA() { DeleteAllCommands(); }

// One file per tip, shared by normal and initial probing: a retrieval of either kind without
// append starts the same file anew.
std::string NProbe_RevA::RawDataFileName(bool lower) { return std::string("temp\\") + TipName(lower) + "_ProbeDataIU.csv"; }

// Null for a value outside the enumeration, which a caller can hand in as a plain number.
// FastUpdate then takes the state as 0, and SetBoardExpectedPoints writes nothing.
NTechnosoftBoard* NProbe_RevA::TriggerDrive() const
{
    switch (GetTriggerAxis()) {
    case PROBE_TRIGGER_AXIS_C:
        return mCDrive;
    case PROBE_TRIGGER_AXIS_X:
        return mXDrive;
    case PROBE_TRIGGER_AXIS_Z:
        return mZDrive;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Updates

bool NProbe_RevA::SlowUpdate(bool profileRunning)
{
    // A failure of this read is printed and goes no further, so the probe value and the edge
    // result below are still brought up to date; mLastHomed keeps its previous value.
    try {
        const bool homed = mZDrive->GetMemory().GetIntVariable("vHomedProbe").Get() != 0;
        // Only the change from homed to not homed is logged, not each update that still finds 0.
        if (!homed && mLastHomed.load() != 0)
            NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Technosoft vHomedProbe = 0");
        mLastHomed = homed ? 1 : 0;
    } catch (const std::exception&) {
        std::printf("Unable to read probe cal status from board \n");
    }

    // Value changes are logged only while no profile runs.
    UpdateRawPosition(false, !profileRunning, false);

    // Without the pending test, the 0 left in vEdgeRange by an earlier search would be taken for a
    // new edge. StoreEdgeResult ends the pending state.
    if (IsEdgeSearchPending() && !IsFindEdgeResultPresent()) {
        NTechnosoftMemory& memory = mZDrive->GetMemory();
        // A command sets vEdgeRange to its trigger level, and a return to 0 marks the edge values
        // as ready. They are read from the Z drive, but X and C are scaled by their own axes and P
        // by the probe's units.
        if (memory.GetLongVariable("vEdgeRange").Get() == 0) {
            const long x = memory.GetLongVariable("vEdgeX").Get();
            const long c = memory.GetLongVariable("vEdgeC").Get();
            const long p = memory.GetLongVariable("vEdgeP").Get();
            StoreEdgeResult(mXDrive->GetSettings()->GetAxisSettings().IUtoPOS(x),
                            mCDrive->GetSettings()->GetAxisSettings().IUtoPOS(c), ConvertFromIU(p));
        }
    }
    return true;
}

void NProbe_RevA::FastUpdate(bool profileRunning)
{
    // mProbing is refreshed only in this block: with the polls off it keeps its last value, and
    // the start and stop commands see no change.
    if (mEnableProbeVarPolls.GetValue()) {
        NTechnosoftBoard* drive = TriggerDrive();
        const int state = drive ? drive->GetMemory().GetIntVariable("vProbingState").Get() : 0;
        if (state != mLastProbingState.load())
            NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "ProbingState changed to %d", state);
        mLastProbingState = state;
        // States 0 and 1 count as not probing, 2 and above as probing. A change here re-evaluates
        // the start and stop commands, which observe this value.
        mProbing.SetValue(state > 1);
    }

    // Without a running profile the raw value is left to SlowUpdate and no fall-off is looked for,
    // so a tip may rest off the lens between passes.
    if (!profileRunning)
        return;
    const double raw = ConvertFromIU(mZDrive->GetMemory().GetLongVariable("APOS2").Get());
    // Stored before the watch is tested, so the readings follow during a profile even when the
    // watch is disarmed.
    StoreRawValue(raw);
    if (!mFallOffWatch.load())
        return;
    // The lower tip reads below its deadband while on the lens, the upper above.
    const double lower = GetLowerTip().GetProbeCoordinateSystem().mDeadband.GetValue();
    const double upper = GetUpperTip().GetProbeCoordinateSystem().mDeadband.GetValue();
    // With both deadbands at 0, a raw value of 0.3 is a fall-off for the lower tip and -0.3 for
    // the upper one; a value equal to the deadband is not. The raw value is compared, without the
    // tip's reading offset. The upper tip is looked at only while the lower one is not in use.
    if (mMotionSystem->mLowerProbeInUse.load()) {
        if (raw > lower)
            HandleFallOff(raw, lower);
    } else if (mMotionSystem->mUpperProbeInUse.load() && raw < upper) {
        HandleFallOff(raw, upper);
    }
}

// Stops the profile and reports a single error. If the stop itself fails, that failure is attached
// to the fall-off as a child instead of replacing it; with no stop command set, the error is fired
// alone. The next SetPvtProfile arms the watch again.
void NProbe_RevA::HandleFallOff(double raw, double deadband)
{
    // Disarmed first: one tip leaving the lens is one error, whatever the stop does.
    if (!mFallOffWatch.exchange(false))
        return;
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
              "Probe falloff detected, stopping pvt profile reading %f thresh %f", raw, deadband);
    NProbeKickOffException error(GetStringID("ERR_EVENT_KICK_OFF"));
    try {
        if (mStopProfileCommand)
            mStopProfileCommand->Do(true);
    } catch (const NCycleStopException&) {
        // The machine is stopping: the profile stops with it.
    } catch (const NWException& stopError) {
        error.AddChildException(stopError);
    }
    FireError(error);
}

void NProbe_RevA::UpdateRawPosition(bool sleepFirst, bool logChange, bool forceLog)
{
    if (sleepFirst)
        NTechnosoftClock::Sleep(100);
    const double value = ConvertFromIU(mZDrive->GetMemory().GetLongVariable("APOS2").Get());
    // Taken before StoreRawValue overwrites it. A move from 1.00 to 1.05 mm stays out of the log,
    // one from 1.00 to 1.20 mm is written; forceLog writes even an unchanged value.
    const double old = mProbeRawValue.GetValue();
    if ((logChange || forceLog) && (std::fabs(std::fabs(old) - std::fabs(value)) > 0.1 || forceLog))
        NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Probe Value changed from %f to %f", old, value);
    StoreRawValue(value);
}

// ---------------------------------------------------------------------------
// Drive settings

void NProbe_RevA::SetHasBeenCalibrated(bool calibrated)
{
    // The state is held twice, in this parameter and in vHomedProbe on the Z drive. SlowUpdate
    // reads the drive's copy only to log its loss and leaves the parameter alone, so both have to
    // be written here.
    mHasBeenCalibrated.SetValue(calibrated);
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Writing Has been Calibrated = %d to board",
              calibrated ? 1 : 0);
    mZDrive->GetMemory().GetIntVariable("vHomedProbe").Set(calibrated ? 1 : 0);
}

void NProbe_RevA::SetTargetProbeAndDeadband(long target, long deadband)
{
    NTechnosoftMemory& memory = mZDrive->GetMemory();
    // Neither value is scaled here: the caller converts millimetres with ConvertToIU first.
    memory.GetLongVariable("vTargetProbeIU").Set(target);
    memory.GetLongVariable("vDeadbandIU").Set(deadband);
}

void NProbe_RevA::SetBoardExpectedPoints(const std::vector<long>& positions)
{
    const PROBE_TRIGGER_AXIS axis = GetTriggerAxis();
    std::string text = "Expected Probe Trigger Axis " + std::to_string(static_cast<int>(axis)) + " IUs ";
    for (long position : positions)
        text += " " + std::to_string(position) + " , ";
    NLog::Log(&mProbeLog, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "%s", text.c_str());

    NTechnosoftBoard* drive = TriggerDrive();
    if (!drive)
        return;
    // The positions go to the drive that is the trigger now. Changing the trigger axis after this
    // call would start probing on a drive that never received them.
    const short address = axis == PROBE_TRIGGER_AXIS_Z ? kExpectedPointsAddressZ : kExpectedPointsAddress;
    const long capacity = axis == PROBE_TRIGGER_AXIS_Z ? kExpectedCapacityZ : kExpectedCapacity;
    std::vector<long> written = positions;
    // Past the end of the area the words would wrap round to the start of the drive's memory.
    if (static_cast<long>(written.size()) > capacity) {
        NLog::Log(&mProbeLog, NLog::LOG_CYCLE, NLog::LEVEL_WRN,
                  "%zu expected probe positions given, only the first %ld fit the drive", written.size(), capacity);
        written.resize(static_cast<size_t>(capacity));
    }
    drive->GetMemory().SetLongMemoryValues(address, written);
    // Counted from the shortened list, so the drive is not told of positions it did not get: 300
    // positions for the C axis end as 256 written and 256 counted.
    drive->GetMemory().GetIntVariable("vExpectedCount").Set(static_cast<int16_t>(written.size()));
}

// ---------------------------------------------------------------------------
// Recorded points

namespace {

// Opens a tip's raw-data file; the header starts a file, never the middle of one.
void OpenRawDataFile(NFileWriter& file, bool append)
{
    bool header = true;
    // Looked up before Open, which may create the file and so hide that it was missing. Appending
    // to a missing or empty file still writes the header.
    if (append) {
        std::error_code error;
        const std::string path = file.GetFileName();
        header = !std::filesystem::exists(path, error) || std::filesystem::file_size(path, error) == 0;
    }
    file.Open();
    if (header)
        file.Write("X,Z,C,P\n");
}

} // namespace

void NProbe_RevA::AddRecordedPointIU(long x, long z, long c, long p, bool lower)
{
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "New %s probe data received (IU): %ld, %ld, %ld, %ld",
              TipName(lower), x, z, c, p);
    // Each axis converts with its own scale. A probe value of 2000 is 25.4 mm with the standard
    // probe and 6.35 mm with the high-resolution one.
    AddRecordedPoint(mXDrive->GetSettings()->GetAxisSettings().IUtoPOS(x),
                     mZDrive->GetSettings()->GetAxisSettings().IUtoPOS(z),
                     mCDrive->GetSettings()->GetAxisSettings().IUtoPOS(c), ConvertFromIU(p), lower);
}

void NProbe_RevA::RetrieveProbePointsFromBoards(bool append, bool lower)
{
    const char* name = TipName(lower);
    const long counterX = mXDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    const long counterZ = mZDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    const long counterC = mCDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    const int compensated = mZDrive->GetMemory().GetIntVariable("vProbeCmpCtr").Get();
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Compensated X-Bevel Pos from Probe Reading %d times",
              compensated);
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
              "RetrieveProbePointsFromBoards New %s probe data received (Counters): %ld, %ld, %ld", name, counterX,
              counterZ, counterC);
    const long ticksX = mXDrive->GetMemory().GetLongVariable("vProbeTicks").Get();
    const long ticksZ = mZDrive->GetMemory().GetLongVariable("vProbeTicks").Get();
    const long ticksC = mCDrive->GetMemory().GetLongVariable("vProbeTicks").Get();
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
              "RetrieveProbePointsFromBoards New %s probe (Ticks): %ld, %ld, %ld", name, ticksX, ticksZ, ticksC);

    // A point is complete only if all three drives recorded it, so the smallest counter decides:
    // 40, 41 and 40 give 40 points. A single drive at zero leaves no usable point and is an error.
    long count = std::min({counterX, counterZ, counterC});
    if (count <= 0)
        throw NWException(GetStringID("ERR_NO_PROBE_DATA"));
    // Points past this would have been written over the expected positions.
    if (count > kMaxRecordedPoints) {
        NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "%ld %s probe points recorded, only the first %ld are kept", count, name, kMaxRecordedPoints);
        count = kMaxRecordedPoints;
    }

    // A value takes two memory words, so 40 points are 80 words on the X and C drives. The Z drive
    // stores its position and the probe value as a pair and is asked for 160.
    const auto words = static_cast<short>(2 * count);
    const std::vector<long> xs = mXDrive->GetMemory().GetLongMemoryValues(kRecordedPointsAddress, words);
    const std::vector<long> zp =
        mZDrive->GetMemory().GetLongMemoryValues(kRecordedPointsAddress, static_cast<short>(4 * count));
    const std::vector<long> cs = mCDrive->GetMemory().GetLongMemoryValues(kRecordedPointsAddress, words);
    NLog::Log(&mProbeLog, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Process %ld new probe points for %s", count, name);

    NFileWriter file(RawDataFileName(lower), append ? NFileWriter::MODE_APPEND : NFileWriter::MODE_WRITE);
    OpenRawDataFile(file, append);
    // Row k joins the k-th record of each drive; for k = 3 the Z position is at index 6 and the
    // probe value at 7. If a drive returns fewer values than asked, ValueAt fills in 0 instead of
    // reading past the end.
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        const long x = ValueAt(xs, k);
        const long z = ValueAt(zp, 2 * k);
        const long p = ValueAt(zp, 2 * k + 1);
        const long c = ValueAt(cs, k);
        // The list gets the converted point, the file the untouched internal units, both in
        // recording order.
        AddRecordedPointIU(x, z, c, p, lower);
        file.Write(std::to_string(x) + "," + std::to_string(z) + "," + std::to_string(c) + "," + std::to_string(p) +
                   "," + name + "\n");
    }
    file.Close();
    NLog::Log(&mProbeLog, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Now have %u points for %s probe",
              (lower ? mLowerProbeData : mUpperProbeData).GetNbrPoints(), name);
}

// Only the Z drive's counter is consulted. The C angle is not recorded but read from the axis
// while this runs, so C must not have turned since the probing. It is put into internal units
// because AddRecordedPointIU converts it back.
void NProbe_RevA::RetrieveInitialProbePoints(bool append, bool lower)
{
    const char* name = TipName(lower);
    long count = mZDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Retrieve Initial Probe Data New %s (Counters): %ld",
              name, count);
    if (count <= 0)
        throw NWException(GetStringID("ERR_NO_PROBE_DATA"));
    if (count > kMaxInitialPoints) {
        NLog::Log(&mProbeLog, NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "%ld initial %s probe points recorded, only the first %ld are kept", count, name, kMaxInitialPoints);
        count = kMaxInitialPoints;
    }
    // X, Z and the probe value lie together, six words per point: 10 points are 60 words, and the
    // point k = 2 is at indices 6 to 8.
    const std::vector<long> values =
        mZDrive->GetMemory().GetLongMemoryValues(kRecordedPointsAddress, static_cast<short>(6 * count));
    // The C axis stands still during the initial probing.
    const double c = static_cast<double>(mCDrive->GetSettings()->GetAxisSettings().POStoIU(mC->GetActualPosition().GetValue()));
    NLog::Log(&mProbeLog, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Process %ld new probe points for %s", count, name);

    NFileWriter file(RawDataFileName(lower), append ? NFileWriter::MODE_APPEND : NFileWriter::MODE_WRITE);
    OpenRawDataFile(file, append);
    char cText[64];
    std::snprintf(cText, sizeof cText, "%f", c);
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        const long x = ValueAt(values, 3 * k);
        const long z = ValueAt(values, 3 * k + 1);
        const long p = ValueAt(values, 3 * k + 2);
        AddRecordedPointIU(x, z, static_cast<long>(c), p, lower);
        file.Write(std::to_string(x) + "," + std::to_string(z) + "," + cText + "," + std::to_string(p) + "," + name +
                   "\n");
    }
    file.Close();
    NLog::Log(&mProbeLog, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Now have %u points for %s probe",
              (lower ? mLowerProbeData : mUpperProbeData).GetNbrPoints(), name);
}

// ---------------------------------------------------------------------------
// Memory checks (service use only)

void NProbe_RevA::TestSetOfMemory()
{
    std::vector<long> positions;
    // Spreads 32 positions from -572 down to -10569. For k = 1 the division gives 322 and the
    // position -894; multiplying before dividing keeps the rounding below one unit instead of
    // letting it grow with k.
    for (long k = 0; k < 32; ++k)
        positions.push_back(-572 - (k * (10569 - 572)) / 31);
    mCDrive->GetMemory().SetLongMemoryValues(kExpectedPointsAddress, positions);
}

void NProbe_RevA::TestReadOfMemory()
{
    // 64 words are the 32 positions written by TestSetOfMemory. Each one becomes a point of the
    // lower list with X, Z and probe value 0, so running this changes the probed data.
    const std::vector<long> positions = mCDrive->GetMemory().GetLongMemoryValues(kExpectedPointsAddress, 64);
    for (long c : positions)
        AddRecordedPointIU(0, 0, c, 0, true);
}

// ---------------------------------------------------------------------------
// Probing steps shared by the commands

void NProbe_RevA::ReadAndLog(const NLogSource& log, const char* caller)
{
    // Counters that differ here foretell dropped points, as RetrieveProbePointsFromBoards keeps
    // only the smallest count.
    const int x = mXDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    const int z = mZDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    const int c = mCDrive->GetMemory().GetIntVariable("vProbeCounter").Get();
    NLog::Log(&log, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "%s vProbeCounter (X,Z,C) = (%d,%d,%d)", caller, x, z, c);
}

void NProbe_RevA::StopProbingStep(const NLogSource& log)
{
    // Disarmed before the drives are told, so a tip lifted off the lens afterwards is not reported
    // as a fall-off.
    mFallOffWatch = false;
    // The counters and ticks are read while the drives still probe. When no probing was seen they
    // are skipped, but the stop below is sent all the same.
    if (mProbing.GetValue()) {
        ReadAndLog(log, "NCommandStopProbing");
        const long x = mXDrive->GetMemory().GetLongVariable("vProbeTicks").Get();
        const long z = mZDrive->GetMemory().GetLongVariable("vProbeTicks").Get();
        const long c = mCDrive->GetMemory().GetLongVariable("vProbeTicks").Get();
        NLog::Log(&log, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "NCommandStopProbing vProbeTicks (X,Z,C) = (%ld,%ld,%ld)",
                  x, z, c);
    }
    // mProbing is not cleared here. FastUpdate does that once the trigger drive reports its new
    // state, and only then does the stop command's check pass.
    for (NTechnosoftBoard* drive : {mXDrive, mZDrive, mCDrive})
        drive->GetFunction("fctStopProbing").ExecuteUnsafe();
}

// ---------------------------------------------------------------------------
// Commands

namespace {
constexpr const char* kProbeRevAParent = "NProbe_RevA";
} // namespace

// Keeps the probe a second time under its full type: the base class knows it only as NProbe, while
// these commands need the drives.
NProbe_RevA::NRevACommand::NRevACommand(NProbe_RevA* probe, const char* nameKey, const char* doError,
                                        const char* timeoutError, uint32_t timeoutMs)
    : NProbeCommand(probe, nameKey, kProbeRevAParent, doError, timeoutError, timeoutMs), mRevA(probe)
{
}

void NProbe_RevA::NRevACommand::CheckPrecondition() { mProbe->CheckMainPowerLine(); }

// Does nothing when the probe has no init command or when it is already done, so repeated calls do
// not stop the drives again.
void NProbe_RevA::NRevACommand::InitFirst()
{
    NPartCommand* init = mProbe->GetInitCommand();
    if (init && !init->IsDone())
        init->Do(true);
}

NProbe_RevA::NCommandInit::NCommandInit(NProbe_RevA* probe)
    : NRevACommand(probe, "COMMAND_INIT", "ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT", 5000)
{
    Update();
}

// Initialising means ending any probing: it is the same step as the stop command's, fall-off watch
// included.
void NProbe_RevA::NCommandInit::ExecuteCommand() { mRevA->StopProbingStep(mLogSrc); }

NProbe_RevA::NCommandLinearTest::NCommandLinearTest(NProbe_RevA* probe)
    : NRevACommand(probe, "COMMAND_LINEARTEST", "ERR_UNABLE_INIT", "ERR_INIT_TIMEOUT", 5000)
{
    AllowRedo(true);
    Update();
}

// Only the stop step runs; no motion is commanded from here.
void NProbe_RevA::NCommandLinearTest::ExecuteCommand() { mRevA->StopProbingStep(mLogSrc); }

// The edges of both tips are observed because the selection may change after construction.
// StoreEdgeResult fills those of the selected tip, and that change re-evaluates the command.
NProbe_RevA::NCommandFindEdge::NCommandFindEdge(NProbe_RevA* probe)
    : NRevACommand(probe, "COMMAND_FIND_EDGE", "ERR_UNABLE_TO_FIND_EDGE", "TIMEOUT_TO_FIND_EDGE", 30000)
{
    AllowRedo(true);
    Observe(probe->mEdgeUpperProbeX);
    Observe(probe->mEdgeUpperProbeC);
    Observe(probe->mEdgeLowerProbeX);
    Observe(probe->mEdgeLowerProbeC);
    Update();
}

void NProbe_RevA::NCommandFindEdge::ExecuteCommand()
{
    // The reset also ends any search under way, so SlowUpdate ignores the drive while vEdgeRange
    // may still hold the 0 of the last one. The drive function starts last, when the new range is
    // in place and an answer can be picked up.
    mProbe->ResetEdgeResult();
    mRevA->mZDrive->GetMemory().GetLongVariable("vEdgeRange").Set(mProbe->ConvertToIU(mProbe->mThreshold.GetValue()));
    // Only now is the drive's edge range the new search's: an older result is never taken.
    mRevA->ArmEdgeSearch();
    mRevA->mZDrive->GetFunction("fctFindEdge").ExecuteUnsafe();
    NTechnosoftClock::Sleep(500);
}

void NProbe_RevA::NCommandFindEdge::CheckIsDone()
{
    // The result comes from SlowUpdate, not from ExecuteCommand, so this raises until the drive
    // has reported an edge and an update has fetched it.
    if (!mProbe->IsFindEdgeResultPresent())
        Raise("NO_EDGE_DETECTED");
}

NProbe_RevA::NCommandInitialProbe::NCommandInitialProbe(NProbe_RevA* probe)
    : NRevACommand(probe, "COMMAND_INITIAL_PROBE", "ERR_UNABLE_TO_INITIAL_PROBE", "TIMEOUT_TO_INITIAL_PROBE", 10000)
{
    AllowRedo(true);
    Observe(probe->mEdgeUpperProbeX);
    Observe(probe->mEdgeUpperProbeValue);
    Observe(probe->mEdgeLowerProbeX);
    Observe(probe->mEdgeLowerProbeValue);
    Update();
}

void NProbe_RevA::NCommandInitialProbe::ExecuteCommand()
{
    mProbe->ResetEdgeResult();
    // Half a millimetre beyond the tip's deadband: the tip has left the lens.
    const long trigger =
        mProbe->IsLowerProbeActive()
            ? mProbe->ConvertToIU(mProbe->GetLowerTip().GetProbeCoordinateSystem().mDeadband.GetValue() - 0.5)
            : mProbe->ConvertToIU(mProbe->GetUpperTip().GetProbeCoordinateSystem().mDeadband.GetValue() + 0.5);
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Set initial probe edge trigger to IU %ld", trigger);
    // The value is both the trigger level and the sign of a search still running, since SlowUpdate
    // waits for it to become 0. The edge search uses the same variable, so the two must not
    // overlap.
    mRevA->mZDrive->GetMemory().GetLongVariable("vEdgeRange").Set(trigger);
    mRevA->ArmEdgeSearch();
    mRevA->mZDrive->GetFunction("fctInitialProbe").ExecuteUnsafe();
    NTechnosoftClock::Sleep(500);
}

void NProbe_RevA::NCommandInitialProbe::CheckIsDone()
{
    if (!mProbe->IsFindEdgeResultPresent())
        Raise("NO_EDGE_DETECTED");
}

NProbe_RevA::NCommandStartProbing::NCommandStartProbing(NProbe_RevA* probe)
    : NRevACommand(probe, "COMMAND_START_PROBING", "ERR_UNABLE_TO_START_PROBING", "TIMEOUT_TO_START_PROBING", 5000)
{
    Observe(probe->mProbing);
    Update();
}

void NProbe_RevA::NCommandStartProbing::ExecuteCommand()
{
    NProbe_RevA& probe = *mRevA;
    // With mClearPoints off, a further pass adds to the points already held. When it is on, the
    // lists of both tips are emptied, whichever tip is selected.
    if (probe.mClearPoints) {
        probe.mUpperProbeData.ClearPoints();
        probe.mLowerProbeData.ClearPoints();
    }
    probe.mZDrive->GetMemory().GetLongVariable("vProbeData").Set(0);

    // The trigger axis's drive is armed last, so the others are ready when it records.
    std::vector<NTechnosoftBoard*> order;
    // With X as the trigger, for example, the order is Z, C, X; the last entry is the one that
    // gets the trigger flag below.
    switch (probe.GetTriggerAxis()) {
    case PROBE_TRIGGER_AXIS_C:
        order = {probe.mXDrive, probe.mZDrive, probe.mCDrive};
        break;
    case PROBE_TRIGGER_AXIS_X:
        order = {probe.mZDrive, probe.mCDrive, probe.mXDrive};
        break;
    case PROBE_TRIGGER_AXIS_Z:
        order = {probe.mCDrive, probe.mXDrive, probe.mZDrive};
        break;
    }
    // A trigger axis outside the enumeration starts no drive.
    if (order.empty())
        return;
    // The roles are written to all three drives before the first one starts. The zeros matter as
    // much as the 1: a flag left from a pass on another axis would give two triggers.
    for (NTechnosoftBoard* drive : order)
        drive->GetMemory().GetIntVariable("vTriggerAxis").Set(drive == order.back() ? 1 : 0);
    // Waiting is a loop of its own, so the trigger drive is started before any of the three is
    // waited for.
    for (NTechnosoftBoard* drive : order)
        drive->GetFunction("fctStartProbing").Execute(2000, false);
    for (NTechnosoftBoard* drive : {probe.mXDrive, probe.mZDrive, probe.mCDrive})
        drive->GetFunction("fctStartProbing").WaitIsDone();
    probe.ReadAndLog(mLogSrc, "NCommandStartProbing");
}

void NProbe_RevA::NCommandStartProbing::CheckIsDone()
{
    // Only FastUpdate sets this flag, and only with the polls enabled. The logged setting
    // therefore tells a drive that is not probing from a state that nobody polls.
    if (mRevA->mProbing.GetValue())
        return;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Internal Flag to check probe vars is %d",
              mProbe->mEnableProbeVarPolls.GetValue() ? 1 : 0);
    Raise("PROBING_FLAG_NOT_SET");
}

void NProbe_RevA::NCommandStartProbing::ExecuteStop()
{
    // Every drive is told, even when one of them fails to answer.
    std::optional<NWException> first;
    for (NTechnosoftBoard* drive : {mRevA->mXDrive, mRevA->mZDrive, mRevA->mCDrive}) {
        try {
            drive->GetFunction("fctStartProbing").Abort();
        } catch (const NWException& error) {
            if (!first)
                first = error;
        }
    }
    // Thrown only after the loop, so a failing drive does not keep the abort from the next one.
    // Later failures are dropped in favour of the first.
    if (first)
        throw *first;
}

NProbe_RevA::NCommandStopProbing::NCommandStopProbing(NProbe_RevA* probe)
    : NRevACommand(probe, "COMMAND_STOP_PROBING", "ERR_UNABLE_TO_STOP_PROBING", "TIMEOUT_TO_STOP_PROBING", 5000)
{
    AllowRedo(true);
    Observe(probe->mProbing);
    Update();
}

// Running it with no probing under way still disarms the watch and sends the stop to the three
// drives.
void NProbe_RevA::NCommandStopProbing::ExecuteCommand() { mRevA->StopProbingStep(mLogSrc); }

void NProbe_RevA::NCommandStopProbing::CheckIsDone()
{
    // Sending the stop is not enough to be done: FastUpdate must have seen the trigger drive's
    // state fall to 1 or 0.
    if (mRevA->mProbing.GetValue())
        Raise("PROBING_FLAG_NOT_SET");
}
