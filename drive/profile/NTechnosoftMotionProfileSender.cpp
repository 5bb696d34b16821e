/*
 * Streams one axis's points into a Technosoft drive's buffer, at a pace meant to stay ahead of
 * playback. InitProfile comes first because it converts the times to drive units; SendFirstPoint
 * then prepares the whole profile and sends point 0, and repeated calls of ExecuteLoadingProcess
 * send at most one point each. The flag mLoading opens when the drive reports a low buffer and
 * closes when it reports a full one. The counter mCounter is both the index of the next point and
 * the source of its integrity number. The PVT, PT and simulated variants supply the setup and the
 * actual send.
 */
#include "drive/profile/NTechnosoftMotionProfileSender.h"

#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/access/NTechnosoftClock.h"
#include "drive/access/NTechnosoftMemory.h"
#include "drive/lib/TmlLib.h"
#include "nutils/file/NFileWriter.h"
#include "nutils/geometry/NMatrix.h"
#include "nutils/geometry/NPolynomial.h"
#include "nutils/system/NFatalSignal.h"
#include "toolpath/point/NPvtProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void NTechnosoftMotionProfileSender_Language::DefineText()
{
    // The keys are looked up by the same literals further down, in GetStringID, ExecuteStep,
    // TryWithThrow and PointRefused, so a renamed key has to change in both places.
    SetText("UNABLE_TO_SET_PVT", "Axis %AXIS_ID%: Unable to set PVT operation mode.");
    SetText("UNABLE_TO_SET_BUFFER", "Axis %AXIS_ID%: Unable to set a buffer value.");
    SetText("UNABLE_TO_SET_PVTSENDOFF", "Axis %AXIS_ID%: Unable to set a pvtsendoff value.");
    SetText("UNABLE_TO_SET_LOW_BUFFER", "Axis %AXIS_ID%: Unable to set low buffer value.");
    SetText("UNABLE_TO_SET_MODE_PVT", "Axis %AXIS_ID%: Unable to set mode to PVT.");
    SetText("UNABLE_TO_SET_MODE_PT", "Axis %AXIS_ID%: Unable to set mode to PT.");
    SetText("UNABLE_TO_SET_COMMAND_POSITION_ABS", "Axis %AXIS_ID%: Unable to set command position absolute.");
    SetText("UNABLE_TO_SET_POSITION_FROM_REF", "Axis %AXIS_ID%: Unable to set positionning from reference.");
    SetText("UNABLE_TO_SEND_FIRST_PVT_POINT", "Axis %AXIS_ID%: Unable to send first PVT point.");
    SetText("UNABLE_TO_SEND_FIRST_PT_POINT", "Axis %AXIS_ID%: Unable to send first PT point.");
    SetText("UNABLE_TO_SEND_NEXT_PVT_POINT", "Axis %AXIS_ID%: Unable to send next PVT point.");
    SetText("UNABLE_TO_SEND_NEXT_PT_POINT", "Axis %AXIS_ID%: Unable to send next PT point.");
    SetText("PVT_BUFFER_EXHAUSTION", "PVT buffer empty because points were not sent fast enough.");
    SetText("INTEGRITY_CTR_ERROR", "Integrity counter mismatch");
    SetText("ERROR_BUFFER_EMPTY", "Buffer empty.");
    SetText("ERROR_CRC", "CRC error.");
}

namespace {

constexpr uint16_t kLowBufferAddress = 0x086E;
constexpr unsigned kOperationMode = 0xB080;
constexpr unsigned long kSendRetryPauseMs = 30;

int32_t Clamp32(int64_t value)
{
    return NTechnosoftAxisSettings::ToInt32(static_cast<long>(value));
}

uint16_t Clamp16(uint32_t value)
{
    // Saturates instead of wrapping: a time of 70000 is sent as 65535, where a bare cast would
    // make it 4464.
    return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF));
}

} // namespace

// ---------------------------------------------------------------------------
// Base

NTechnosoftMotionProfileSender::NTechnosoftMotionProfileSender(NTechnosoftBoardSettings* settings,
                                                               NTechnosoftMemory* memory, NPvtProfile* axisProfile,
                                                               NObserverRelay* relay)
    : NWLanguage(NTechnosoftMotionProfileSender_Language().GetClassID()),
      NTechnosoftAxisTmlLib(settings, static_cast<const NUtils::NWLanguage*>(this)),
      mMemory(memory),
      mAxisProfile(axisProfile),
      mRelay(relay),
      mCounter(axisProfile ? axisProfile->GetNbrOfPoints() : 0)
{
    // With a relay the sender listens through it, otherwise directly on the status. StopListening
    // makes the same choice, so mRelay must not change in between.
    if (mRelay)
        mRelay->Attach(this);
    else
        Status().AddObserver(this);
}

NTechnosoftMotionProfileSender::~NTechnosoftMotionProfileSender() { StopListening(); }

void NTechnosoftMotionProfileSender::StopListening()
{
    if (mRelay)
        mRelay->Detach(this);
    else
        Status().RemoveObserver(this);
}

NTechnosoftParameter_PVTSTS& NTechnosoftMotionProfileSender::Status() const
{
    return mMemory->GetParameter_PVTSTS();
}

void NTechnosoftMotionProfileSender::UpdateObserver(NUtils::NObservable* source, void*)
{
    // A notification may only stop the loading. Starting it again is left to
    // ExecuteLoadingProcess, which has to correct the counter first.
    if (source == &Status() && Status().IsBufferFull())
        mLoading = false;
}

bool NTechnosoftMotionProfileSender::IsBufferLow() const
{
    return Status().IsBufferLow();
}

bool NTechnosoftMotionProfileSender::IsBufferFull() const
{
    return Status().IsBufferFull();
}

bool NTechnosoftMotionProfileSender::IsMotionComplete() const
{
    // An empty buffer alone is not enough: with the exhaustion flag set, the drive ran out of
    // points instead of finishing.
    return Status().IsBufferEmpty() && !Status().IsBufferExhaustion();
}

void NTechnosoftMotionProfileSender::ForceUpdateOfPVTSTS()
{
    Status().Read(true, false);
}

size_t NTechnosoftMotionProfileSender::GetProfileSize() const
{
    return mAxisProfile ? mAxisProfile->GetNbrOfPoints() : 0;
}

std::string NTechnosoftMotionProfileSender::GetSenderAxisName() const
{
    return GetBoardSettings()->GetName();
}

void NTechnosoftMotionProfileSender::UpdateProfileCounterLimit()
{
    mCounter.SetNewProfieLimit(GetProfileSize());
}

void NTechnosoftMotionProfileSender::ConvertTimesOnce()
{
    // The mark is kept on the profile, not on the sender, so a second InitProfile does not scale
    // the times twice.
    if (!mAxisProfile || mAxisProfile->IsTimeInIU())
        return;
    GetBoardSettings()->GetAxisSettings().TimeToIU(mAxisProfile);
    mAxisProfile->SetTimeInIU(true);
}

int16_t NTechnosoftMotionProfileSender::LowBufferLevel() const
{
    // The same value is written to the drive and kept in mLowLevel for the margin reckoning, so
    // both have to come from here.
    const std::string& name = GetBoardSettings()->GetName();
    if (name == "X")
        return 102;
    if (name == "C")
        return 104;
    if (name == "D")
        return 106;
    return 100;
}

double NTechnosoftMotionProfileSender::CalculateVelocity(size_t index) const
{
    const size_t count = GetProfileSize();
    // The first and last points have no neighbour on one side and get velocity 0, as does every
    // point of a profile with fewer than three.
    if (index == 0 || index + 1 >= count)
        return 0.0;
    const NTechnosoftAxisSettings& axis = GetBoardSettings()->GetAxisSettings();
    auto positionIU = [&](size_t i) {
        // Positions go through the same ToInt32 as the ones sent, so the velocity fits what the
        // drive receives.
        return static_cast<double>(NTechnosoftAxisSettings::ToInt32(axis.POStoIU(mAxisProfile->GetPoint(i)->GetPosition())));
    };
    const double p0 = positionIU(index - 1);
    const double p1 = positionIU(index);
    const double p2 = positionIU(index + 1);
    const double t1 = mAxisProfile->GetPoint(index)->GetTime();
    const double t2 = mAxisProfile->GetPoint(index + 1)->GetTime();

    // Fits a parabola through the previous, this and the next point, with time 0 at the previous
    // one, and takes its slope at this point. Positions 0, 10, 30 with both times 10 give 0.05t² +
    // 0.5t, so the slope at 10 is 1.5 position units per time unit.
    NUtils::NMatrix system(4, 3);
    const double rows[3][4] = {
        {0.0, 0.0, 1.0, p0},
        {t1 * t1, t1, 1.0, p1},
        {(t1 + t2) * (t1 + t2), t1 + t2, 1.0, p2},
    };
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t col = 0; col < 4; ++col)
            system.SetNumber(row, col, rows[row][col]);
    // After this the last column holds the solution: the factor of t² in row 0, that of t in row 1
    // and the constant in row 2.
    system.Diagonal();

    NPolynomial parabola(3);
    parabola.SetCoefficient(2, system.GetNumber(0, 3));
    parabola.SetCoefficient(1, system.GetNumber(1, 3));
    parabola.SetCoefficient(0, system.GetNumber(2, 3));
    return parabola.GetDerivative()->GetY(t1);
}

NTechnosoftMotionProfileSender::PVT_IU NTechnosoftMotionProfileSender::ComputePointIU(size_t index) const
{
    const NPvt* point = mAxisProfile->GetPoint(index);
    PVT_IU iu;
    iu.mPosition = GetBoardSettings()->GetAxisSettings().POStoIU(point->GetPosition());
    iu.mVelocity = CalculateVelocity(index);
    // The time is unsigned from here on, so a negative one is made 0 first; converted directly it
    // would become a huge duration.
    iu.mTime = point->GetTime() < 0 ? 0u : static_cast<uint32_t>(point->GetTime());
    return iu;
}

NTechnosoftMotionProfileSender::PVT_IU NTechnosoftMotionProfileSender::GetNextPointIU() const
{
    // The count of sent points is also the index of the next one, so when the counter steps back
    // the same points are sent again. An index beyond the prepared list is computed on the spot.
    const size_t i = static_cast<size_t>(mCounter.GetValue());
    PVT_IU iu = i < mPrepared.size() ? mPrepared[i] : ComputePointIU(i);
    // Stamped at sending and not during preparation, because it follows the counter.
    iu.mIntegrityCounter = mCounter.GetIntegrityCounter();
    return iu;
}

void NTechnosoftMotionProfileSender::PreparePoints()
{
    mPrepared.clear();
    mPlayMs.clear();
    const size_t count = GetProfileSize();
    mPrepared.reserve(count);
    mPlayMs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Velocities need the neighbouring points and are worked out here once. A later change to
        // one of these profile points does not reach the prepared copy.
        mPrepared.push_back(ComputePointIU(i));
        mPlayMs.push_back(PointMs(i));
    }
}

void NTechnosoftMotionProfileSender::SendFirstPoint(bool simulated)
{
    // Counting restarts before the limit is tested, so a sender that has finished can send its
    // profile again.
    mCounter.Reset();
    if (GetProfileSize() == 0 || mCounter.ReachLimit()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN, "No point to send.");
        return;
    }
    // The whole profile in drive units before anything plays: streaming then
    // only copies points.
    PreparePoints();
    mInterval = IntervalForProfile();
    mLowLevel = LowBufferLevel();
    mMarginWarned = false;
    // Minus one means that no full buffer has been noted; the overdue test in WatchDrive stays off
    // until a count replaces it.
    mPlayedAtFull = -1;
    // A crashed application starts no motion.
    if (NUtils::NFatalSignal::IsDying())
        return;
    const PVT_IU point = GetNextPointIU();
    SendFirstPoint(point);
    mSentPoints.push_back(point);
    // Counted only after the send has succeeded; if it throws, point 0 is still the next one.
    mCounter.Increment();

    NTechnosoftParameter_PVTSTS& status = Status();
    // Sets the status by hand to what holds after one point: the next expected counter is 1, and
    // the buffer is neither empty nor full but low. Flags left from an earlier run would otherwise
    // raise an error or stop the loading at the first check.
    status.SetIntegrityCounter(1);
    status.SetBufferEmpty(false);
    status.SetBufferExhaustion(false);
    status.SetBufferFull(false);
    status.SetBufferLow(true);
    if (!simulated)
        status.Write();
    mLoading = true;
}

bool NTechnosoftMotionProfileSender::IsBufferFullNow()
{
    try {
        Status().Read(true, false);
    } catch (const NUtils::NWException&) {
        // A failed read counts as not full, which sends the caller on to its retry instead of
        // ending the profile over a status read.
        return false;
    }
    return Status().IsBufferFull();
}

NUtils::NWException NTechnosoftMotionProfileSender::PointRefused(const char* key)
{
    // The text is fetched right after the refusal, before another library call can replace it, and
    // kept with its key for the messages in SendNextPoint. A null text becomes empty because
    // std::string must not be built from null.
    const char* text = TS_GetLastErrorText();
    mRefusal = text ? text : "";
    mRefusalKey = key;
    return NUtils::NWException(NUtils::NWStringIdVar(GetStringID(key), GetErrorStringVar()));
}

// Returns true once a point is sent and counted. On false the counter has not moved, so the next
// call offers the same point again; a second refusal throws.
bool NTechnosoftMotionProfileSender::SendNextPoint()
{
    // A crashed application streams the drives no more points, though its
    // threads run on while the crash handler ends it: the drives play out
    // what their buffers hold, then stop short of points.
    if (NUtils::NFatalSignal::IsDying())
        return false;
    const PVT_IU point = GetNextPointIU();
    try {
        SendPoint(point);
    } catch (const NUtils::NWException&) {
        // The drive's messages about its buffer reach the sender through the
        // machine's I/O loop, which a busy machine runs late: a point refused
        // because the buffer filled meanwhile waits until the buffer runs low.
        // Neither that nor a refusal the retry mends is an error.
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Point %llu refused by the drive: %s",
                  static_cast<unsigned long long>(mCounter.GetValue()), mRefusal.c_str());
        if (IsBufferFullNow()) {
            mLoading = false;
            NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                      "The buffer is full. Stop loadings points");
            return false;
        }
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "Failed to send next point. Waiting now and will try again.");
        // Blocks the calling thread for 30 ms. The retry then sends the same copy of the point,
        // with the same integrity number.
        NTechnosoftClock::Sleep(kSendRetryPauseMs);
        try {
            SendPoint(point);
        } catch (const NUtils::NWException&) {
            // The point is lost and the profile ends.
            NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Techonosoft error message: %s",
                      mRefusal.c_str());
            throw LogException(mRefusalKey, nullptr);
        }
    }
    // Records points in the order they were sent, so points repeated after a step back of the
    // counter appear twice.
    mSentPoints.push_back(point);
    mCounter.Increment();
    return true;
}

bool NTechnosoftMotionProfileSender::ExecuteLoadingProcess(bool preload)
{
    const uint64_t now = NTechnosoftClock::GetTickMs();
    // Comes before the test for all data sent, so an error the drive reports while it plays out
    // its last points is still raised.
    CheckForError();
    if (IsAllDataSent())
        return false;
    // Preloading takes the shorter of the two gaps, so it is never slower than normal streaming.
    const uint64_t gap = static_cast<uint64_t>(preload ? std::min(kPreloadIntervalMs, mInterval) : mInterval);
    if (mLastPreload != static_cast<int>(preload)) {
        // Between the preload and the start the drive waited for its start:
        // the points due then are not owed now.
        mLastPreload = static_cast<int>(preload);
        mNextDue = now;
        // The playback clock starts at the first call that is not a preload and is not restarted
        // if the phase changes again.
        if (!preload && !mStreaming) {
            mStreaming = true;
            mStreamStart = now;
            mPlayed = 0;
            mPlayedMs = 0.0;
        }
    }
    if (!preload) {
        // WatchDrive judges by mPlayed and mMargin, so the reckoning has to be brought up to date
        // first.
        TrackMargin(now);
        WatchDrive(now);
    }
    if (!mLoading && Status().IsBufferLow()) {
        // The counter is corrected before loading resumes; otherwise the next point would carry a
        // number the drive does not expect.
        UpdateCounters();
        mLoading = true;
        // The time spent with loading stopped is not made up for: a due time in the past is moved
        // to now, one in the future stays.
        mNextDue = std::max(mNextDue, now);
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "The buffer is low. Start loadings points");
    }
    // Tested after the low flag, so if both are set the full one wins and nothing is sent.
    if (mLoading && Status().IsBufferFull()) {
        mLoading = false;
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "The buffer is full. Stop loadings points");
    }
    // The drive held a full buffer when the loading stopped: its low report
    // is due once it has played that many points fewer than the low level.
    if (mLoading)
        mPlayedAtFull = -1;
    else if (mPlayedAtFull < 0 && mStreaming && !preload)
        mPlayedAtFull = static_cast<int64_t>(mPlayed);
    if (!mLoading || now < mNextDue)
        return false;
    // A send that is late keeps the schedule: the next one is due a gap
    // after this one was due, which may already have passed.
    mNextDue += gap;
    if (!SendNextPoint())
        return false;
    if (IsAllDataSent())
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "All data have been sent.");
    return true;
}

double NTechnosoftMotionProfileSender::PointMs(size_t index) const
{
    // While PreparePoints fills the list, the index equals its size, so the value is computed
    // below; later calls read the stored one.
    if (index < mPlayMs.size())
        return mPlayMs[index];
    const double time = std::max(0.0, static_cast<double>(mAxisProfile->GetPoint(index)->GetTime()));
    if (!mAxisProfile->IsTimeInIU())
        return time;
    // In drive units a time counts sample periods. The period is in seconds, hence the factor
    // 1000: 10 periods of 0.001 s are 10 ms.
    return time * GetBoardSettings()->GetAxisSettings().GetSamplePeriod() * 1000.0;
}

int NTechnosoftMotionProfileSender::IntervalForProfile() const
{
    // The first point's time is played before streaming starts; a point of
    // no time is played at once and paces nothing.
    double shortest = kIntervalMs * 4.0 / 3.0;
    for (size_t i = 1; i < GetProfileSize(); ++i) {
        const double ms = PointMs(i);
        if (ms > 0.0)
            shortest = std::min(shortest, ms);
    }
    // Sending at three quarters of the shortest point time keeps the sender faster than playback.
    // A shortest time of 8 ms gives 6; one of 1 ms gives 0.75, cut to 0 and raised to 1 by the
    // clamp.
    const int gap = static_cast<int>(std::floor(shortest * 3.0 / 4.0));
    return std::clamp(gap, 1, kIntervalMs);
}

void NTechnosoftMotionProfileSender::TrackMargin(uint64_t now)
{
    if (!mStreaming || !mAxisProfile)
        return;
    const size_t count = GetProfileSize();
    const double elapsed = static_cast<double>(now - mStreamStart);
    // Reckons by the clock alone how many points have been played. With points of 10 ms and 25 ms
    // elapsed, two are finished and mPlayedMs is 20, as the third would end at 30. The loop
    // continues from the last call, and a point of no time is passed at once.
    while (mPlayed < count) {
        const double duration = PointMs(mPlayed);
        if (mPlayedMs + duration > elapsed)
            break;
        mPlayedMs += duration;
        ++mPlayed;
    }
    // Points sent minus points played, computed as signed values because the count can fall behind
    // the reckoning.
    const int64_t margin = static_cast<int64_t>(mCounter.GetValue()) - static_cast<int64_t>(mPlayed);
    // The upper bound keeps a computed margin distinct from kNoMargin.
    mMargin = static_cast<int>(std::clamp<int64_t>(margin, -kBufferLength, kNoMargin - 1));
    if (mMargin < mSmallestMargin)
        mSmallestMargin = mMargin;
    if (mMargin >= kMarginWarningPoints) {
        // The warning is armed again only when the margin is back at the low level, so a margin
        // hovering around the warning threshold is logged once and not on every call.
        if (mMargin >= mLowLevel)
            mMarginWarned = false;
        return;
    }
    if (mMarginWarned)
        return;
    mMarginWarned = true;
    ++mMarginWarnings;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN,
              "Buffer margin low: %d points sent ahead of the drive (point %llu of %llu playing).", mMargin,
              static_cast<unsigned long long>(mPlayed), static_cast<unsigned long long>(count));
}

void NTechnosoftMotionProfileSender::WatchDrive(uint64_t now)
{
    if (!mStreaming || now < mNextStatusRead)
        return;
    // The drive has played every point sent (the reckoning starts after the
    // drive did, so it never sees the drive dry too early), or the drive
    // went below its low level a few points ago and its report has not come.
    constexpr int64_t kReportSlackPoints = 4;
    const bool dry = mMargin <= 0;
    // From full down to the low level the drive plays kBufferLength - mLowLevel points. With a
    // length of 200 and a level of 100, for example, the report would count as overdue from the
    // 105th point played since loading stopped.
    const bool overdue = !mLoading && mPlayedAtFull >= 0 &&
                         static_cast<int64_t>(mPlayed) - mPlayedAtFull >
                             static_cast<int64_t>(kBufferLength - mLowLevel) + kReportSlackPoints;
    if (!dry && !overdue)
        return;
    // Set before the read, so a failing read is also held back for kStatusReadMs and cannot repeat
    // on every call.
    mNextStatusRead = now + kStatusReadMs;
    ++mStatusReads;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "%s: reading the buffer status (margin %d).",
              dry ? "The buffer must be dry by now" : "The low-buffer report is overdue", mMargin);
    try {
        ForceUpdateOfPVTSTS();
    } catch (const NUtils::NWException& error) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Unable to read the buffer status: %s",
                  error.ToString().c_str());
        // A failed read is not fatal: streaming goes on with the last known status.
        return;
    }
    // Raises an exhaustion or counter error from the fresh status at once. If the read shows a low
    // buffer instead, the caller picks that up right after this returns.
    CheckForError();
}

uint64_t NTechnosoftMotionProfileSender::GetTimeToNextSend(bool) const
{
    // While loading is stopped there is no due time to wait for. The caller has to keep polling,
    // since only ExecuteLoadingProcess notices the low flag and starts again.
    if (IsAllDataSent() || !mLoading)
        return kIdlePollMs;
    const uint64_t now = NTechnosoftClock::GetTickMs();
    // The comparison guards the unsigned subtraction, which would wrap to a huge wait for a point
    // already overdue.
    return mNextDue > now ? mNextDue - now : 0;
}

void NTechnosoftMotionProfileSender::UpdateCounters()
{
    NTechnosoftParameter_PVTSTS& status = Status();
    // The drive's number is used only together with a low-buffer status. Equal numbers mean it has
    // taken everything that was sent.
    if (!status.IsBufferLow() || status.GetIntegrityCounter() == mCounter.GetIntegrityCounter())
        return;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Buffer low, updating IC to 0x%04X (was 0x%04X).",
              static_cast<unsigned>(status.GetIntegrityCounter()), static_cast<unsigned>(mCounter.GetIntegrityCounter()));
    // Throws when the step back would exceed 64 points or the number sent; the exception leaves
    // through ExecuteLoadingProcess.
    mCounter.SetIntegrityCounter(status.GetIntegrityCounter());
}

void NTechnosoftMotionProfileSender::ExportProfileIU() const
{
    // The first point alone is not exported; the file is written once a second one has been sent.
    if (mSentPoints.size() <= 1)
        return;
    NFileWriter writer("temp\\" + GetBoardSettings()->GetName() + "_pvtIU.csv", NFileWriter::MODE_TEXT);
    writer.Open();
    if (!writer.IsOpen())
        return;
    std::string text = "P(IU),V(IU),T(IU),IC\n";
    char line[128];
    for (const PVT_IU& point : mSentPoints) {
        // The position is limited as in the send, but the time is not: a value above 65535 appears
        // here in full although the drive was sent 65535.
        std::snprintf(line, sizeof line, "%d,%f,%d,%d\n", static_cast<int>(Clamp32(point.mPosition)), point.mVelocity,
                      static_cast<int>(point.mTime), static_cast<int>(point.mIntegrityCounter));
        text += line;
    }
    text += "\n";
    writer.Write(text);
    writer.Close();
}

// ---------------------------------------------------------------------------
// PVT

void NTechnosoftMotionProfileSender_PVT::InitProfile()
{
    // Has to precede PreparePoints, which copies the times as they stand.
    ConvertTimesOnce();
    SelectAxis();
    // A failure here is only logged and the setup goes on, whereas the TML steps below throw.
    if (!TS_PVTSetup(1, 1, 1, 1, 0, 0, 0))
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Techonosoft error message when Clearing PVT Buffers (TS_PVTSetup): %s", TS_GetLastErrorText());
    NTechnosoftClock::Sleep(20);
    // The setters that PT overrides are chosen by the object's type, so this one sequence sets up
    // both modes. Each command is followed by a short pause before the next.
    SetBufferSize();
    NTechnosoftClock::Sleep(2);
    SetOperationMode(kOperationMode);
    NTechnosoftClock::Sleep(2);
    SetLowBufferValue(LowBufferLevel());
    NTechnosoftClock::Sleep(2);
    SetMode();
    NTechnosoftClock::Sleep(2);
    SetEventsEnabled(true);
    NTechnosoftClock::Sleep(2);
    SetCommandPositionAbsolute();
    NTechnosoftClock::Sleep(2);
    SetPositionningFromReference();
    NTechnosoftClock::Sleep(2);
}

void NTechnosoftMotionProfileSender_PVT::ExecuteStep(const std::string& text, const char* key, bool withAxisVariables)
{
    try {
        ExecuteTML(text);
    } catch (const NUtils::NWException& error) {
        // Both ways keep the original error as the cause. The PVT steps pass false and the PT
        // steps true, so the same failure is built differently in the two modes.
        if (withAxisVariables)
            throw LogException(key, &error);
        throw NUtils::NWException(error, NUtils::NWStringIdVar(GetStringID(key), GetErrorStringVar()));
    }
}

void NTechnosoftMotionProfileSender_PVT::SetBufferSize()
{
    mMemory->GetIntVariable("PVTBUFLEN").Set(kBufferLength);
}

void NTechnosoftMotionProfileSender_PVT::SetOperationMode(unsigned mode)
{
    char text[32];
    std::snprintf(text, sizeof text, "SETPVT 0x%04X", mode);
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "SETPVT 0x%04X.", mode);
    ExecuteStep(text, "UNABLE_TO_SET_PVT", false);
}

void NTechnosoftMotionProfileSender_PVT::SetMode()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Set mode PVT.");
    ExecuteStep("MODE PVT", "UNABLE_TO_SET_MODE_PVT", false);
}

void NTechnosoftMotionProfileSender_PVT::SetLowBufferValue(int16_t level)
{
    try {
        SelectAxis();
        const uint16_t word = static_cast<uint16_t>(level);
        // Writes a single 16-bit word into drive memory. A failure is thrown with the general
        // buffer text and wrapped below in the one that names the low buffer level.
        TryWithThrow(TS_SetBuffer(kLowBufferAddress, &word, 1), "UNABLE_TO_SET_BUFFER");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "SetLowBuffer = %d.", static_cast<int>(level));
    } catch (const NUtils::NWException& error) {
        throw NUtils::NWException(error, NUtils::NWStringIdVar(GetStringID("UNABLE_TO_SET_LOW_BUFFER"), GetErrorStringVar()));
    }
}

void NTechnosoftMotionProfileSender_PVT::SetEventsEnabled(bool enabled)
{
    // The variable switches sending off, so enabling the events means writing 0. Loading is
    // stopped and resumed by the status those messages carry.
    const std::string text = enabled ? "PVTSENDOFF=0" : "PVTSENDOFF=1";
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, " %s.", text.c_str());
    ExecuteStep(text, "UNABLE_TO_SET_PVTSENDOFF", false);
}

void NTechnosoftMotionProfileSender_PVT::SetCommandPositionAbsolute()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Set Command Position Absolute.");
    ExecuteStep("CPA", "UNABLE_TO_SET_COMMAND_POSITION_ABS", false);
}

void NTechnosoftMotionProfileSender_PVT::SetPositionningFromReference()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Set Positionning from reference.");
    ExecuteStep("TUM1", "UNABLE_TO_SET_POSITION_FROM_REF", false);
}

void NTechnosoftMotionProfileSender_PVT::CheckForError()
{
    NTechnosoftParameter_PVTSTS& status = Status();
    // Exhaustion is tested first, so it is the error reported when both flags are set.
    if (status.IsBufferExhaustion()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "Buffer exhaustion. Next Integrity counter = %04X vs PVTSTS =%04X",
                  static_cast<unsigned>(mCounter.GetValue()), static_cast<unsigned>(status.GetIntegrityCounter()));
        throw NUtils::NWException(GetStringID("ERROR_BUFFER_EMPTY"));
    }
    if (status.IsIntegrityCounterError()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN,
                  "Integrity error. Next Integrity counter = %04X vs PVTSTS =%04X",
                  static_cast<unsigned>(mCounter.GetValue()), static_cast<unsigned>(status.GetIntegrityCounter()));
        throw NUtils::NWException(GetStringID("ERROR_CRC"));
    }
}

void NTechnosoftMotionProfileSender_PVT::SendFirstPoint(const PVT_IU& point)
{
    SelectAxis();
    TryWithThrow(TS_SendPVTFirstPoint(Clamp32(point.mPosition), point.mVelocity, Clamp16(point.mTime),
                                      point.mIntegrityCounter, 0, 0, -1, 1),
                 "UNABLE_TO_SEND_FIRST_PVT_POINT");
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "First PVT point sent (%d,%f,%d) IC=%d.",
              static_cast<int>(Clamp32(point.mPosition)), point.mVelocity, static_cast<int>(point.mTime),
              static_cast<int>(point.mIntegrityCounter));
    // Clears a flag left from an earlier run before the pause, so a check made during those 10 ms
    // does not take it for a new failure.
    Status().SetBufferExhaustion(false);
    NTechnosoftClock::Sleep(10);
}

void NTechnosoftMotionProfileSender_PVT::SendPoint(const PVT_IU& point)
{
    SelectAxis();
    // Does not log the refusal, because SendNextPoint decides whether it is an error or just a
    // full buffer.
    if (!TS_SendPVTPoint(Clamp32(point.mPosition), point.mVelocity, Clamp16(point.mTime), point.mIntegrityCounter))
        throw PointRefused("UNABLE_TO_SEND_NEXT_PVT_POINT");
}

// ---------------------------------------------------------------------------
// PT

void NTechnosoftMotionProfileSender_PT::SetBufferSize()
{
    NTechnosoftMotionProfileSender_PVT::SetBufferSize();
}

void NTechnosoftMotionProfileSender_PT::SetOperationMode(unsigned mode)
{
    char text[32];
    std::snprintf(text, sizeof text, "SETPT 0x%04X", mode);
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "SETPT 0x%04X.", mode);
    // Uses the PVT text for the PT command as well; there is no separate key for it.
    ExecuteStep(text, "UNABLE_TO_SET_PVT", true);
}

void NTechnosoftMotionProfileSender_PT::SetMode()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Set mode PT.");
    ExecuteStep("MODE PT", "UNABLE_TO_SET_MODE_PT", true);
}

void NTechnosoftMotionProfileSender_PT::SendFirstPoint(const PVT_IU& point)
{
    SelectAxis();
    // PT points carry position and time only. The velocity computed for them is not sent, though
    // ExportProfileIU still writes it.
    TryWithThrow(TS_SendPTFirstPoint(Clamp32(point.mPosition), Clamp16(point.mTime), point.mIntegrityCounter, 0, 0,
                                     -1, 1),
                 "UNABLE_TO_SEND_FIRST_PT_POINT");
}

void NTechnosoftMotionProfileSender_PT::SendPoint(const PVT_IU& point)
{
    SelectAxis();
    // Follows the contract of the PVT version: a refusal must leave as PointRefused, since
    // SendNextPoint logs the text and key stored there.
    if (!TS_SendPTPoint(Clamp32(point.mPosition), Clamp16(point.mTime), point.mIntegrityCounter))
        throw PointRefused("UNABLE_TO_SEND_NEXT_PT_POINT");
}

// ---------------------------------------------------------------------------
// Simulated

void NTechnosoftMotionProfileSender_Simulated::InitProfile()
{
    ConvertTimesOnce();
    NTechnosoftParameter_PVTSTS& status = Status();
    // Starts from an empty, error-free buffer. The low flag stays off until the base's
    // SendFirstPoint sets it, together with clearing the empty flag.
    status.SetFromEvent(0);
    status.SetBufferEmpty(true);
    status.SetBufferFull(false);
    status.SetBufferExhaustion(false);
    status.SetBufferLow(false);
    status.SetIntegrityCounter(0);
    mFillLevel = 0;
    mSimulatedCounter = 0;
}

void NTechnosoftMotionProfileSender_Simulated::SendPoint(const PVT_IU&)
{
    ++mFillLevel;
    ++mSimulatedCounter;
    NTechnosoftParameter_PVTSTS& status = Status();
    // True from the point that brings the level to kBufferLength, the same threshold
    // UpdateForSimulation uses.
    if (mFillLevel > static_cast<uint32_t>(kBufferLength) - 1)
        status.SetBufferFull(true);
    // Wraps from 127 to 0 like the low 7 bits of the real count, so UpdateCounters finds the two
    // numbers equal while nothing is lost.
    if (mSimulatedCounter > 127)
        mSimulatedCounter = 0;
    status.SetIntegrityCounter(mSimulatedCounter);
}

void NTechnosoftMotionProfileSender_Simulated::SendFirstPoint(const PVT_IU& point)
{
    SendPoint(point);
    // Replaces the number that SendPoint counted up with the successor of the point's own: 0 gives
    // 1, and 127 gives 0.
    mSimulatedCounter = static_cast<uint16_t>(point.mIntegrityCounter + 1 > 127 ? 0 : point.mIntegrityCounter + 1);
}

void NTechnosoftMotionProfileSender_Simulated::UpdateForSimulation()
{
    const uint64_t now = NTechnosoftClock::GetTickMs();
    // Takes out at most one point per kDrainIntervalMs, whatever time the points carry; a late
    // call does not catch up on missed intervals.
    if (now < mLastDrain + kDrainIntervalMs)
        return;
    mLastDrain = now;
    NTechnosoftParameter_PVTSTS& status = Status();
    // The level is unsigned, so the test for more than 0 keeps it from wrapping on an empty
    // buffer.
    if (!status.IsBufferEmpty() && mFillLevel > 0)
        --mFillLevel;
    status.SetBufferFull(mFillLevel >= static_cast<uint32_t>(kBufferLength));
    status.SetBufferLow(mFillLevel < 100);
    status.SetBufferEmpty(mFillLevel == 0);
    // Running empty counts as exhaustion in the simulation, even after the last point has been
    // sent.
    if (mFillLevel == 0)
        status.SetBufferExhaustion(true);
}
