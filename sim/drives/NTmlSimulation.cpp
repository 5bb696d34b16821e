// The simulated drives: control side and the drive model shared with the
// library functions.

#include "sim/drives/NTmlSimulationImpl.h"

#include "drive/lib/NMotionLibrary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// SRL, SRH and MSR bits the model drives itself.
constexpr uint16_t kSrlAxisOn = 1u << 15;
constexpr uint16_t kSrlMotionComplete = 1u << 10;
constexpr uint16_t kSrlFunctionRunning = 1u << 8;
constexpr uint16_t kSrhMotorFault = 1u << 15;
constexpr uint16_t kSrhEndInit = 1u << 0;
constexpr uint16_t kMerCommandError = 1u << 14;
constexpr uint16_t kMsrAxisOn = 1u << 13;
constexpr uint16_t kMsrMotionComplete = 1u << 9;
constexpr uint16_t kMsrEndInit = 1u << 0;
// MER bits that are not errors (limit switches).
constexpr uint16_t kMerNotErrors = (1u << 6) | (1u << 7);
// Capacity that UpdatePvtStatus falls back on when PVTBUFLEN is zero or negative, and the value
// PVTBUFLEN starts with.
constexpr uint16_t kDefaultBufferLength = 220;

std::string Upper(std::string text)
{
    // The cast to unsigned char matters: std::toupper is undefined for a negative value other than
    // EOF, and plain char may be signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made up of blanks has no first character to keep; without this return, substr would be
    // called with npos and throw.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A TML number: decimal or 0x hexadecimal, optional sign; nullopt when the
// text is not one.
std::optional<long long> ParseNumber(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 lets strtoll pick the base from the prefix, so "0x10" gives 16 and "-5" gives -5.
    const long long value = std::strtoll(t.c_str(), &end, 0);
    // The whole text has to be consumed: "12ab" stops at 'a' and yields nullopt instead of 12, so
    // ExecuteOn leaves the variable or group alone.
    if (end == t.c_str() || *end != '\0')
        return std::nullopt;
    return value;
}

// The library tells the program that it stands in for the drives.
[[maybe_unused]] const bool kDeclaredSimulated = (NMotionLibrary::DeclareSimulated(true), true);

// Declared ahead because the destructor of ContextGuard calls it, while its body needs the
// simulation instance and its lock.
void ThreadEnded(std::thread::id thread);

// Removes the thread's library state when the thread ends, as the drives'
// own library keeps it in thread-local storage.
struct ContextGuard {
    ~ContextGuard() { ThreadEnded(std::this_thread::get_id()); }
};

// Runs on the ending thread itself, from the thread_local guard that ContextOf creates. It takes
// mMutex, since other threads may be using mContexts at that moment. Erasing a key that Reset has
// already removed does nothing.
void ThreadEnded(std::thread::id thread)
{
    auto& impl = NTmlSimulation::Instance().GetImpl();
    std::lock_guard<std::mutex> lock(impl.mMutex);
    impl.mContexts.erase(thread);
}

} // namespace

// ---------------------------------------------------------------------------
// Drive model

NTmlSimulation::Impl::Drive::Drive(uint8_t id) : mId(id)
{
    // A new drive is idle and initialised, with the axis off: SRL 0x0400 and SRH 0x0001, so SR32
    // reads 0x00010400. CanMove is false until AXISON sets bit 15 of SRL.
    Set("SRL", kSrlMotionComplete);
    Set("SRH", kSrhEndInit);
    Set("MER", 0);
    Set("CER", 0);
    Set("MSR", kMsrMotionComplete | kMsrEndInit);
    Set("INSTATUS", 1 << 4); // enable input active
    Set("APOS", 0);
    Set("TPOS", 0);
    Set("ASPD", 0);
    Set("PVTBUFLEN", kDefaultBufferLength);
    // Nonzero keeps Report from posting PVTSTS changes; a program has to write 0 here to get them.
    Set("PVTSENDOFF", 1);
    // Has to follow PVTBUFLEN, from which it takes the capacity, and precede the copy of PVTSTS
    // into mSeenPVTSTS below.
    UpdatePvtStatus();
    // The seen values start equal to the registers, so that the first Report posts changes made
    // after construction and not the initial state itself.
    mSeenSR32 = (static_cast<uint32_t>(Reg("SRH")) << 16) | Reg("SRL");
    mSeenMER = Reg("MER");
    mSeenPVTSTS = Reg("PVTSTS");
}

int32_t NTmlSimulation::Impl::Drive::Get(const std::string& name) const
{
    // SR32 is not stored: it is put together from SRH as the high word and SRL as the low word at
    // each read, so it cannot drift from the two registers.
    if (name == "SR32")
        return static_cast<int32_t>((static_cast<uint32_t>(Reg("SRH")) << 16) | Reg("SRL"));
    auto it = mVariables.find(name);
    // A variable that was never set reads 0, as callers such as Report and Halt rely on for the
    // masks and the speed.
    return it == mVariables.end() ? 0 : it->second;
}

// Read, change and write back of a 16-bit register; the bits outside the mask keep their value.
// The mask may hold several bits, as in ResetDrive.
void NTmlSimulation::Impl::Drive::SetBits(const std::string& name, uint16_t mask, bool on)
{
    uint16_t value = Reg(name);
    value = on ? static_cast<uint16_t>(value | mask) : static_cast<uint16_t>(value & ~mask);
    Set(name, value);
}

// Rebuilds PVTSTS from the buffer and the error flags rather than patching single bits. Whoever
// changes the buffer, mIcError, mExhaustion or mExpectedIc has to call it afterwards, or the
// register and the messages Report derives from it stay behind.
void NTmlSimulation::Impl::Drive::UpdatePvtStatus()
{
    const int32_t length = Get("PVTBUFLEN");
    const size_t capacity = length > 0 ? static_cast<size_t>(length) : kDefaultBufferLength;
    // Without a word at the low-level address the threshold is 0, and the low bit below is never
    // set.
    const size_t lowLevel = mMemory.count(kAddressLowLevel) ? mMemory.at(kAddressLowLevel) : 0;
    // The low seven bits carry the expected integrity counter, the top five the flags. With a
    // counter of 5, a threshold of 4 and 3 points buffered, the status is 0x4005: bit 14 for the
    // low buffer plus the counter.
    uint16_t status = mExpectedIc & 0x7F;
    if (mBuffer.empty())
        status |= 1u << 15;
    if (mBuffer.size() < lowLevel)
        status |= 1u << 14;
    if (mBuffer.size() >= capacity)
        status |= 1u << 13;
    if (mIcError)
        status |= 1u << 12;
    if (mExhaustion)
        status |= 1u << 11;
    Set("PVTSTS", status);
}

// Keeps the motion-complete bits of SRL and MSR in step. Motion is complete when no buffered
// points are running and mMotionPending is false, so code that changes either flag calls this
// afterwards.
void NTmlSimulation::Impl::Drive::UpdateMotionStatus()
{
    const bool pending = mRunning || mMotionPending;
    SetBits("SRL", kSrlMotionComplete, !pending);
    SetBits("MSR", kMsrMotionComplete, !pending);
}

// Distance covered t milliseconds into the move, always positive; RunMove applies the direction.
// Example: distance 20, speed 2 per ms, acceleration 0.5 per ms². The ramp takes 4 ms and covers
// 4, and StartMove gives a duration of 4 + 4 + 12 / 2 = 14 ms. At t = 10 the result is 4 + 2 * 6 =
// 16, and at t = 12 it is 20 - 0.25 * 4 = 19.
double NTmlSimulation::Impl::Drive::Move::Covered(double t) const
{
    const double distance = std::fabs(mTo - mFrom);
    // Tested first so that the end is exact, without rounding from the ramp formulas.
    if (t >= mDuration)
        return distance;
    if (t <= 0.0)
        return 0.0;
    // An acceleration of 0 stands for no ramp: the whole way runs at constant speed. The return
    // also guards the division below.
    if (mAccel <= 0.0)
        return mSpeed * t;
    const double rampTime = mSpeed / mAccel;
    const double rampDistance = 0.5 * mAccel * rampTime * rampTime;
    // Both ramps together would need at least the whole distance, so full speed is at best
    // touched. With speed 2 and acceleration 0.5 the ramps need 8; a distance of 2 takes 2 *
    // sqrt(2 / 0.5) = 4 ms and is half done, at 1, after 2 ms. The test has to match the one in
    // StartMove that chose the duration.
    if (2.0 * rampDistance >= distance) {
        // Triangular: accelerates half the way, decelerates the other half.
        const double half = mDuration / 2.0;
        if (t <= half)
            return 0.5 * mAccel * t * t;
        const double left = mDuration - t;
        return distance - 0.5 * mAccel * left * left;
    }
    if (t <= rampTime)
        return 0.5 * mAccel * t * t;
    if (t <= mDuration - rampTime)
        return rampDistance + mSpeed * (t - rampTime);
    const double left = mDuration - t;
    return distance - 0.5 * mAccel * left * left;
}

double NTmlSimulation::Impl::Drive::Move::SpeedAt(double t) const
{
    if (t <= 0.0 || t >= mDuration)
        return 0.0;
    if (mAccel <= 0.0)
        return mSpeed;
    // The smallest of cruise speed, ramp up and ramp down gives the trapezoid and the triangle
    // alike, since a short move never lets the ramps reach mSpeed. It is a magnitude; RunMove adds
    // the sign.
    return std::min({mSpeed, mAccel * t, mAccel * (mDuration - t)});
}

// Three conditions have to hold at once: the power stage not cut, the axis switched on and no
// motor fault. Methods that may take one of them away follow with Halt, and RunClock checks again
// before it moves anything.
bool NTmlSimulation::Impl::Drive::CanMove() const
{
    return !mUnpowered && (Reg("SRL") & kSrlAxisOn) != 0 && (Reg("SRH") & kSrhMotorFault) == 0;
}

void NTmlSimulation::Impl::Drive::RefuseCommand()
{
    SetBits("MER", kMerCommandError, true);
}

// Stops a velocity move, a positioning move and a run of buffered points, in that order. An
// interrupted motion stays pending, so motion complete is not reported for a target that was not
// reached. With nothing under way the flags keep their values, so a repeated call is harmless.
void NTmlSimulation::Impl::Drive::Halt()
{
    // A velocity move under way stops too, never reaching its speed.
    if (Get("ASPD") != 0 && !mMove.mActive) {
        Set("ASPD", 0);
        mMotionPending = true;
    }
    if (mMove.mActive) {
        // Read before StopMove, which clears mMove and with it the homing flag.
        const bool homing = mMove.mHoming;
        StopMove();
        // A halted homing leaves its function in execution, unhomed, as a
        // drive program waiting for a motion that never ends.
        if (homing) {
            // Has to come after StopMove, which clears this bit and the read count for a homing.
            // The count of -1 is cleared again by ResetDrive or by a later FinishHoming.
            SetBits("SRL", kSrlFunctionRunning, true);
            mRunningReads = -1;
        }
        mMotionPending = true;
    }
    // Only the run ends; the points not yet taken stay in mBuffer, and a later UPD can start from
    // them.
    if (mRunning) {
        mRunning = false;
        mMotionPending = true;
    }
    UpdateMotionStatus();
}

// Speed and acceleration come per sample and per sample squared and are turned into milliseconds
// here, the unit of the clock. With a sample period of 2 ms, speed 4 becomes 2 per ms and
// acceleration 2 becomes 0.5 per ms². The move starts at the current APOS, so RunClock should have
// brought that up to date.
void NTmlSimulation::Impl::Drive::StartMove(uint64_t now, double to, double speed, double acceleration, bool homing)
{
    const double from = Get("APOS");
    mMove = Move{};
    const double distance = std::fabs(to - from);
    const double perMs = speed / mSamplePeriodMs;
    const double perMs2 = acceleration / (mSamplePeriodMs * mSamplePeriodMs);
    // Written as !(perMs > 0.0) so that NaN lands here together with zero and negative speeds. A
    // homing is left out: at speed 0 it completes at once in the next branch.
    if (!homing && !(perMs > 0.0) && distance != 0.0) {
        // At speed 0 the profile never leaves the start: the move stays under
        // way, its motion never complete, until a stop or another move.
        mMove.mActive = true;
        mMove.mStart = now;
        mMove.mFrom = from;
        mMove.mTo = to;
        // With an infinite duration RunMove never reaches the end of the move, and IsMoving stays
        // true.
        mMove.mDuration = std::numeric_limits<double>::infinity();
        mMotionPending = true;
        UpdateMotionStatus();
        return;
    }
    // Moves that need no time: a homing without a usable speed, an infinite speed, or a target
    // equal to the present position. The position jumps to the target and motion complete is set
    // in this same call.
    if (!(perMs > 0.0) || !std::isfinite(perMs) || distance == 0.0) {
        Set("APOS", static_cast<int32_t>(std::llround(to)));
        Set("ASPD", 0);
        mMotionPending = false;
        if (homing)
            FinishHoming();
        UpdateMotionStatus();
        return;
    }
    mMove.mActive = true;
    mMove.mHoming = homing;
    mMove.mStart = now;
    mMove.mFrom = from;
    mMove.mTo = to;
    mMove.mSpeed = perMs;
    // A missing, negative or non-finite acceleration becomes 0, which Covered and SpeedAt read as
    // a move without ramps.
    mMove.mAccel = perMs2 > 0.0 && std::isfinite(perMs2) ? perMs2 : 0.0;
    if (mMove.mAccel <= 0.0) {
        mMove.mDuration = distance / perMs;
    } else {
        const double rampTime = perMs / mMove.mAccel;
        const double rampDistance = 0.5 * mMove.mAccel * rampTime * rampTime;
        // The triangular time comes from half the distance, d / 2 = a * h² / 2, so h = sqrt(d / a)
        // for each half. Otherwise two ramps and a cruise over what is left. The distance 20 at
        // speed 2 and acceleration 0.5 gives 8 + 12 / 2 = 14 ms.
        mMove.mDuration = 2.0 * rampDistance >= distance ? 2.0 * std::sqrt(distance / mMove.mAccel)
                                                         : 2.0 * rampTime + (distance - 2.0 * rampDistance) / perMs;
    }
    mMotionPending = true;
    UpdateMotionStatus();
}

// Evaluates the profile at the given time instead of adding steps, so the result does not depend
// on how often the clock is run.
void NTmlSimulation::Impl::Drive::RunMove(uint64_t now)
{
    if (!mMove.mActive)
        return;
    // The times are unsigned; a present time before the start would wrap to a huge value, so it
    // counts as 0.
    const double t = now > mMove.mStart ? static_cast<double>(now - mMove.mStart) : 0.0;
    const double sign = mMove.mTo >= mMove.mFrom ? 1.0 : -1.0;
    if (t < mMove.mDuration) {
        Set("APOS", static_cast<int32_t>(std::llround(mMove.mFrom + sign * mMove.Covered(t))));
        // Back from per millisecond to per sample, as 16.16 fixed point with the sign of the
        // direction. At 0.75 per ms and a 2 ms sample period the speed is 1.5, stored as 98304.
        Set("ASPD", static_cast<int32_t>(std::llround(sign * mMove.SpeedAt(t) * mSamplePeriodMs * 65536.0)));
        return;
    }
    Set("APOS", static_cast<int32_t>(std::llround(mMove.mTo)));
    Set("ASPD", 0);
    const bool homing = mMove.mHoming;
    // Cleared before FinishHoming and UpdateMotionStatus, with the homing flag saved above. Once
    // inactive, a later RunClock does not overwrite the position that FinishHoming sets.
    mMove = Move{};
    mMotionPending = false;
    if (homing)
        FinishHoming();
    UpdateMotionStatus();
}

// Drops the move without touching mMotionPending or the status bits; the caller decides whether
// the motion counts as pending and then calls UpdateMotionStatus.
void NTmlSimulation::Impl::Drive::StopMove()
{
    if (mMove.mHoming) {
        // An aborted homing leaves the axis unhomed, its function ended.
        SetBits("SRL", kSrlFunctionRunning, false);
        mRunningReads = 0;
    }
    mMove = Move{};
    Set("ASPD", 0);
}

// Called at the end of a homing move, after its final APOS has been written: the zero here
// replaces that value. The caller updates the motion status afterwards.
void NTmlSimulation::Impl::Drive::FinishHoming()
{
    // The index pulse past the home switch: the position is zero there.
    Set("APOS", 0);
    Set("TPOS", 0);
    Set("vHomeIndexPos", 0);
    Set("vHomed", 1);
    SetBits("SRL", kSrlFunctionRunning, false);
    mRunningReads = 0;
}

// ---------------------------------------------------------------------------
// Bus

uint64_t NTmlSimulation::Impl::Now() const
{
    // The manual clock stands still between calls of AdvanceTime, which makes profiles and
    // segments repeatable.
    if (mManualClock)
        return mManualNow;
    // The zero of the real clock is the first call that gets here, so the values are small counts
    // of milliseconds and not a time of day.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

NTmlSimulation::Impl::Context& NTmlSimulation::Impl::ContextOf()
{
    // Constructed the first time a thread comes here; its destructor then runs when that thread
    // ends. After Reset the guard is still there and covers the context created anew below.
    thread_local ContextGuard guard;
    (void)guard;
    return mContexts[std::this_thread::get_id()];
}

// Finds the drive or creates it, so a setter can address an axis nobody has added. Methods that
// merely read use FindDrive instead, so that a query does not add a drive to the bus. The caller
// holds mMutex.
NTmlSimulation::Impl::Drive& NTmlSimulation::Impl::DriveOf(uint8_t id)
{
    auto& slot = mDrives[id];
    if (!slot) {
        slot = std::make_unique<Drive>(id);
        // Saved memory is loaded and the power stage applied at creation, so that a drive first
        // used after KeepFlashIn or SetPowerStage matches those that existed before.
        LoadFlash(*slot);
        ApplyPowerStage(*slot);
    }
    return *slot;
}

void NTmlSimulation::Impl::ApplyPowerStage(Drive& drive)
{
    // An empty optional means that no power stage is simulated: the drive's supply value and its
    // mUnpowered flag are left as they are.
    if (!mPowerStage)
        return;
    drive.mUnpowered = !*mPowerStage;
    drive.Set("DC_SUPPLY_MOTOR", *mPowerStage ? kPoweredSupply : 0);
}

std::string NTmlSimulation::Impl::FlashPath(const Drive& drive) const
{
    // An empty path tells LoadFlash and SaveFlash to do nothing. Otherwise drive 3 in folder
    // "flash" gives "flash/drive-3.flash".
    if (mFlashFolder.empty())
        return {};
    return mFlashFolder + "/drive-" + std::to_string(drive.mId) + ".flash";
}

// Lays the saved words over the memory; addresses absent from the file keep their present value.
// If there is no file the first read fails and nothing changes.
void NTmlSimulation::Impl::LoadFlash(Drive& drive)
{
    const std::string path = FlashPath(drive);
    if (path.empty())
        return;
    std::ifstream in(path);
    // One "address word" pair of hexadecimal numbers per line; a drive
    // holds at most 64 Ki words.
    unsigned address = 0, word = 0;
    size_t count = 0;
    while (count < 0x10000 && (in >> std::hex >> address >> word)) {
        // A pair out of the 16-bit range ends the loading; the words read before it stay.
        if (address > 0xFFFF || word > 0xFFFF)
            break;
        drive.mMemory[static_cast<uint16_t>(address)] = static_cast<uint16_t>(word);
        ++count;
    }
}

void NTmlSimulation::Impl::SaveFlash(const Drive& drive)
{
    const std::string path = FlashPath(drive);
    if (path.empty())
        return;
    std::error_code error;
    // The error_code overloads, here and for the rename, do not throw. A failure is not reported
    // to the caller.
    std::filesystem::create_directories(mFlashFolder, error);
    // Written beside the real file and renamed over it at the end, so an interruption while
    // writing leaves the earlier file in place. The inner scope closes the stream before the
    // rename.
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        for (const auto& [address, word] : drive.mMemory)
            out << std::hex << address << ' ' << word << '\n';
        if (!out)
            return;
    }
    std::filesystem::rename(part, path, error);
}

NTmlSimulation::Impl::Drive* NTmlSimulation::Impl::FindDrive(int id)
{
    auto it = mDrives.find(id);
    return it == mDrives.end() ? nullptr : it->second.get();
}

void NTmlSimulation::Impl::Journal(const char* function, int axisId, std::string argument)
{
    mJournal.push_back(Call{function, axisId, std::move(argument), std::this_thread::get_id()});
    // The journal is bounded: once it is full, the oldest call goes. CountCalls and GetCalls
    // therefore cover the most recent calls.
    if (mJournal.size() > kMaxJournal)
        mJournal.pop_front();
}

// Takes the first entry that fits the function and axis; a negative mAxisId fits all axes. Entries
// for the same function are used up one after the other in the order FailCall added them.
std::optional<std::string> NTmlSimulation::Impl::InjectedFailure(const char* function, int axisId)
{
    for (auto it = mFailures.begin(); it != mFailures.end(); ++it) {
        if (it->mFunction != function || (it->mAxisId >= 0 && it->mAxisId != axisId))
            continue;
        // Copied before the erase below, which destroys the entry.
        std::string text = it->mText;
        // A positive count goes down by one per use: with 2, the second match removes the entry. A
        // negative count is never lowered and fails until ClearFailures or Reset.
        if (it->mTimes > 0 && --it->mTimes == 0)
            mFailures.erase(it);
        return text;
    }
    return std::nullopt;
}

void NTmlSimulation::Impl::RunClock()
{
    for (auto& entry : mDrives)
        RunClock(*entry.second);
}

// Brings one drive up to the present time. Nothing runs in the background: position, buffer and
// status change when this is called, so readers such as GetVariable and IsMoving call it first.
// The caller holds mMutex.
void NTmlSimulation::Impl::RunClock(Drive& drive)
{
    // Halt leaves no active move, no run and a speed of 0, so this does not fire again on the next
    // call.
    if (!drive.CanMove() && (drive.mMove.mActive || drive.mRunning || drive.Get("ASPD") != 0))
        drive.Halt();
    if (drive.mMove.mActive)
        drive.RunMove(Now());
    if (!drive.mRunning)
        return;
    const uint64_t now = Now();
    bool took = false;
    // Takes all segments that have ended by now, so a late call catches up. With a 2 ms period, a
    // start at 1000 and point times of 50 and 30, the segments end at 1100 and 1160. At 1130 the
    // first is taken and the second waits; the position stays at the first point, with no steps in
    // between.
    while (!drive.mBuffer.empty()) {
        const PvtPoint& point = drive.mBuffer.front();
        const auto duration = static_cast<uint64_t>(std::llround(point.mTime * drive.mSamplePeriodMs));
        if (now < drive.mSegmentStart + duration)
            break;
        // Moves on by the planned duration and not to the present time, so late calls do not
        // stretch the run.
        drive.mSegmentStart += duration;
        drive.Set("APOS", point.mPosition);
        drive.Set("TPOS", point.mPosition);
        // Before pop_front: point is a reference to the front element and is gone after it.
        drive.mRunPoints.push_back(point);
        drive.mBuffer.pop_front();
        took = true;
    }
    if (drive.mBuffer.empty()) {
        drive.mRunning = false;
        // Running dry while the last point still moves is an exhaustion: the
        // points were not sent fast enough.
        if (drive.mMode == Drive::Mode::PVT && !drive.mRunPoints.empty() && drive.mRunPoints.back().mVelocity != 0.0)
            drive.mExhaustion = true;
        drive.UpdateMotionStatus();
        took = true;
    }
    // Comes last, since PVTSTS depends on the buffer size and the exhaustion flag set above.
    if (took)
        drive.UpdatePvtStatus();
}

// Compares the registers with those of the last call and queues a message for changes the program
// has unmasked. Changes between two calls merge into one message, and a bit set and cleared again
// in between goes unseen.
void NTmlSimulation::Impl::Report(Drive& drive)
{
    const uint32_t sr32 = (static_cast<uint32_t>(drive.Reg("SRH")) << 16) | drive.Reg("SRL");
    const uint32_t srMask =
        (static_cast<uint32_t>(static_cast<uint16_t>(drive.Get("SRH_MASK"))) << 16) |
        static_cast<uint16_t>(drive.Get("SRL_MASK"));
    auto post = [&](uint16_t address, long value) {
        // The queue is bounded like the journal: beyond kMaxMessages the oldest message is
        // dropped.
        mMessages.push_back(Message{static_cast<short>(drive.mId), static_cast<short>(address), value});
        if (mMessages.size() > kMaxMessages)
            mMessages.pop_front();
    };
    // The mask decides whether to post; the message carries the whole register. With SRL_MASK
    // 0x0400, a change of bit 10 posts all 32 bits.
    if ((sr32 ^ drive.mSeenSR32) & srMask)
        post(kAddressSR32, static_cast<long>(static_cast<int32_t>(sr32)));
    // Remembered even when the mask suppressed the message, so opening the mask later does not
    // bring up old changes. The same goes for MER and PVTSTS below.
    drive.mSeenSR32 = sr32;

    const uint16_t mer = drive.Reg("MER");
    if ((mer ^ drive.mSeenMER) & static_cast<uint16_t>(drive.Get("MER_MASK")))
        post(kAddressMER, mer);
    drive.mSeenMER = mer;

    const uint16_t pvtsts = drive.Reg("PVTSTS");
    if (pvtsts != drive.mSeenPVTSTS && drive.Get("PVTSENDOFF") == 0)
        post(kAddressPVTSTS, pvtsts);
    drive.mSeenPVTSTS = pvtsts;
}

void NTmlSimulation::Impl::ReportAll()
{
    for (auto& entry : mDrives)
        Report(*entry.second);
}

// Returns the registers and motion state to a start with the axis off. Position, memory, groups
// and other variables stay. The initialisation bits are cleared, and ENDINIT or GOTO in ExecuteOn
// sets them again.
void NTmlSimulation::Impl::ResetDrive(Drive& drive)
{
    drive.SetBits("SRL", kSrlAxisOn | kSrlFunctionRunning, false);
    drive.SetBits("MSR", kMsrAxisOn | kMsrEndInit, false);
    drive.SetBits("SRH", kSrhEndInit, false);
    // Errors injected as persistent come back after the reset, and with them the motor fault. The
    // limit-switch bits alone, 0x00C0, do not raise the fault, while 0x0001 does.
    drive.Set("MER", drive.mPersistentMer);
    drive.SetBits("SRH", kSrhMotorFault, (drive.mPersistentMer & ~kMerNotErrors) != 0);
    drive.StopMove();
    drive.Set("ASPD", 0);
    drive.Set("TPOS", drive.Get("APOS"));
    // StopMove clears the count only for a homing under way; a homing halted earlier has left -1
    // with no active move.
    drive.mRunningReads = 0;
    drive.mMode = Drive::Mode::PP;
    drive.mBuffer.clear();
    drive.mRunning = false;
    drive.mIcError = false;
    drive.mExhaustion = false;
    drive.mExpectedIc = 0;
    drive.mMotionPending = false;
    drive.UpdateMotionStatus();
    drive.UpdatePvtStatus();
}

// Runs one line of TML text on one drive. The text is recorded before it is interpreted, so
// GetExecuted also lists lines that have no effect. The branches are tested in order, the
// assignment last.
void NTmlSimulation::Impl::ExecuteOn(Drive& drive, const std::string& rawText)
{
    const std::string text = Trim(rawText);
    drive.mExecuted.push_back(text);
    const std::string upper = Upper(text);

    if (upper.rfind("ADDGRID(", 0) == 0 && upper.back() == ')') {
        // The prefix has 8 characters and the closing bracket one: "ADDGRID(3)" has length 10, so
        // substr(8, 1) gives "3". An argument that is not a number is ignored.
        if (auto group = ParseNumber(upper.substr(8, upper.size() - 9)))
            drive.mGroups.insert(static_cast<int>(*group));
    } else if (upper.rfind("REMGRID(", 0) == 0 && upper.back() == ')') {
        if (auto group = ParseNumber(upper.substr(8, upper.size() - 9)))
            drive.mGroups.erase(static_cast<int>(*group));
    } else if (upper == "ENDINIT" || upper.rfind("GOTO", 0) == 0) {
        // The drive program's initialisation ends with ENDINIT.
        drive.SetBits("SRH", kSrhEndInit, true);
        drive.SetBits("MSR", kMsrEndInit, true);
    } else if (upper == "MODE PVT") {
        drive.mMode = Drive::Mode::PVT;
    } else if (upper == "MODE PT") {
        drive.mMode = Drive::Mode::PT;
    } else if (upper.rfind("MODE", 0) == 0) {
        // Any other mode counts as PP. The test has to come after the two exact ones, whose texts
        // share this prefix.
        drive.mMode = Drive::Mode::PP;
    } else if (upper == "AXISON") {
        drive.SetBits("SRL", kSrlAxisOn, true);
        drive.SetBits("MSR", kMsrAxisOn, true);
    } else if (upper == "AXISOFF") {
        drive.SetBits("SRL", kSrlAxisOn, false);
        drive.SetBits("MSR", kMsrAxisOn, false);
        drive.Halt();
    } else if (upper == "UPD") {
        // Starting needs a point mode, a filled buffer and no run under way. If all that holds but
        // the drive cannot move, the command error goes into MER; otherwise, as in PP mode, UPD
        // changes nothing.
        if (drive.mMode != Drive::Mode::PP && !drive.mRunning && !drive.mBuffer.empty() && !drive.CanMove()) {
            drive.RefuseCommand();
        } else if (drive.mMode != Drive::Mode::PP && !drive.mRunning && !drive.mBuffer.empty()) {
            drive.mRunning = true;
            // The first segment is timed from here. A drive halted earlier continues its remaining
            // points from this moment and not from the old start.
            drive.mSegmentStart = Now();
            drive.mExhaustion = false;
            drive.UpdateMotionStatus();
        }
    } else if (auto equal = text.find('='); equal != std::string::npos) {
        // Taken from the original text and not from the upper-case copy, because variable names
        // such as vHomed are case-sensitive keys.
        const std::string name = Trim(text.substr(0, equal));
        std::string value = Trim(text.substr(equal + 1));
        // A long constant may end in L, which ParseNumber would reject: "CPOS=1000L" stores 1000.
        if (!value.empty() && (value.back() == 'L' || value.back() == 'l'))
            value.pop_back();
        if (auto number = ParseNumber(value); number && !name.empty())
            drive.Set(name, static_cast<int32_t>(*number));
    }
    // Other texts (TUM0, TUM1, CPA, SETPVT ...) change nothing the model keeps.
}

// Queues the text when a handler is set and otherwise drops it. The handler is not called from
// here.
void NTmlSimulation::Impl::LogText(std::string text)
{
    if (mLogHandler)
        mLogTexts.push_back(std::move(text) + "\n");
}

bool NTmlSimReadSoftware(const std::string& path, std::vector<std::pair<uint16_t, std::vector<uint16_t>>>& blocks)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Several blank lines in a row are the same as one, since a block is opened by the next
        // word and not by the gap.
        if (Trim(line).empty()) {
            open = false;
            continue;
        }
        const auto word = static_cast<uint16_t>(std::strtoull(line.c_str(), nullptr, 16) & 0xFFFF);
        if (!open) {
            blocks.push_back({word, {}});
            open = true;
        } else {
            blocks.back().second.push_back(word);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Control side

NTmlSimulation& NTmlSimulation::Instance()
{
    // Never destroyed: threads that end during shut-down still reach it.
    static NTmlSimulation* instance = new NTmlSimulation();
    return *instance;
}

NTmlSimulation::NTmlSimulation() : mImpl(std::make_unique<Impl>()) {}

// Returns the simulation to an empty bus with the real clock. Saved flash files stay on disk, but
// the folder is forgotten, so a drive created afterwards starts without them until KeepFlashIn is
// called.
void NTmlSimulation::Reset()
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mDrives.clear();
    mImpl->mChannels.clear();
    mImpl->mContexts.clear();
    mImpl->mMessages.clear();
    mImpl->mFailures.clear();
    mImpl->mJournal.clear();
    mImpl->mMessageHandler = nullptr;
    mImpl->mLogHandler = nullptr;
    mImpl->mLogTexts.clear();
    mImpl->mManualClock = false;
    mImpl->mManualNow = 0;
    mImpl->mFlashFolder.clear();
    mImpl->mDriveProgram = false;
    mImpl->mPowerStage.reset();
    mImpl->mPowerStageOffAt.reset();
    mImpl->mProbe.Reset();
}

void NTmlSimulation::SetPowerStage(std::optional<bool> on)
{
    {
        // The scope releases mMutex before the log is flushed. The mutex is not recursive, so
        // anything that locks it again during the flush would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mImpl->mMutex);
        // An empty optional differs from false, so the time is taken when the stage goes off from
        // either on or not simulated. Switching off again keeps the first time, and switching on
        // does not erase it.
        if (on == false && mImpl->mPowerStage != false)
            mImpl->mPowerStageOffAt = std::chrono::steady_clock::now();
        mImpl->mPowerStage = on;
        for (auto& entry : mImpl->mDrives) {
            Impl::Drive& drive = *entry.second;
            // Motion up to this moment still runs under the old power state; afterwards RunClock
            // would see the new one.
            mImpl->RunClock(drive);
            if (!on)
                drive.mUnpowered = false;
            mImpl->ApplyPowerStage(drive);
            if (!drive.CanMove())
                drive.Halt();
            mImpl->Report(drive);
        }
    }
    NTmlSimFlushLog();
}

std::optional<std::chrono::steady_clock::time_point> NTmlSimulation::PowerStageOffAt() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mPowerStageOffAt;
}

bool NTmlSimulation::IsPowerStageOff() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mPowerStage.has_value() && !*mImpl->mPowerStage;
}

void NTmlSimulation::AddDrive(uint8_t axisId)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId);
}

// True also for drives created implicitly, by SetVariable for example, and not just by AddDrive.
bool NTmlSimulation::HasDrive(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mDrives.count(axisId) != 0;
}

void NTmlSimulation::SetVariable(uint8_t axisId, const std::string& name, int32_t raw)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    drive.Set(name, raw);
    // The probe follows before the report, so that both see the new value within the same call.
    mImpl->mProbe.Follow(*mImpl);
    mImpl->Report(drive);
}

int32_t NTmlSimulation::GetVariable(uint8_t axisId, const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    // A const method can still advance the drive, as mImpl is a pointer. Status changes found here
    // are not posted; the next Report finds them, because the seen values stay old.
    if (drive)
        mImpl->RunClock(*drive);
    return drive ? drive->Get(name) : 0;
}

// Stores 16.16 fixed point: 1.5 becomes 98304. The lock is taken in SetVariable; taking it here
// too would deadlock.
void NTmlSimulation::SetFixedVariable(uint8_t axisId, const std::string& name, double value)
{
    SetVariable(axisId, name, static_cast<int32_t>(std::llround(value * 65536.0)));
}

double NTmlSimulation::GetFixedVariable(uint8_t axisId, const std::string& name) const
{
    return GetVariable(axisId, name) / 65536.0;
}

void NTmlSimulation::SetRegisterBits(uint8_t axisId, const std::string& name, uint16_t mask, bool on)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    // Runs the motion up to now with the old bits, so that a change such as switching the axis off
    // takes effect from this moment.
    mImpl->RunClock(drive);
    drive.SetBits(name, mask, on);
    if (!drive.CanMove())
        drive.Halt();
    mImpl->Report(drive);
}

void NTmlSimulation::SetFirmware(uint8_t axisId, const std::string& firmware)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId).mFirmware = firmware;
}

void NTmlSimulation::SetInput(uint8_t axisId, uint8_t input, bool on)
{
    // INSTATUS has 16 bits; a higher input number is ignored. Input 4 is the mask 0x0010.
    if (input < 16)
        SetRegisterBits(axisId, "INSTATUS", static_cast<uint16_t>(1u << input), on);
}

void NTmlSimulation::InjectMotionError(uint8_t axisId, uint16_t merBits, bool persistent)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    mImpl->RunClock(drive);
    drive.SetBits("MER", merBits, true);
    // Kept apart from MER so that ResetDrive can bring the error back.
    if (persistent)
        drive.mPersistentMer |= merBits;
    // Limit-switch bits appear in MER but neither raise the fault nor stop the drive.
    if (merBits & ~kMerNotErrors) {
        drive.SetBits("SRH", kSrhMotorFault, true);
        drive.Halt();
    }
    mImpl->Report(drive);
}

void NTmlSimulation::SetMotionHeld(uint8_t axisId, bool held)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId).mMotionHeld = held;
}

// Ends the move wherever it is and jumps to TPOS. If buffered points are still running,
// UpdateMotionStatus keeps the motion incomplete.
void NTmlSimulation::CompleteMotion(uint8_t axisId)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    drive.mMove = Impl::Drive::Move{};
    drive.mMotionPending = false;
    drive.Set("APOS", drive.Get("TPOS"));
    drive.Set("ASPD", 0);
    drive.UpdateMotionStatus();
    mImpl->Report(drive);
}

void NTmlSimulation::SetFunctionRuns(uint8_t axisId, const std::string& label, int statusReads, bool abortable)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId).mFunctions[label] = Impl::Function{statusReads, abortable};
}

std::vector<std::string> NTmlSimulation::GetCalledFunctions(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    return drive ? drive->mCalledFunctions : std::vector<std::string>{};
}

uint16_t NTmlSimulation::GetMemoryWord(uint8_t axisId, uint16_t address) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    if (!drive)
        return 0;
    auto it = drive->mMemory.find(address);
    return it == drive->mMemory.end() ? 0 : it->second;
}

void NTmlSimulation::SetMemoryWord(uint8_t axisId, uint16_t address, uint16_t word)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId).mMemory[address] = word;
}

void NTmlSimulation::SetFlashFaulty(uint8_t axisId, bool faulty)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId).mFlashFaulty = faulty;
}

void NTmlSimulation::KeepFlashIn(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mFlashFolder = folder;
    // Drives that already exist load their file now; later ones do so in DriveOf.
    for (auto& entry : mImpl->mDrives)
        mImpl->LoadFlash(*entry.second);
}

bool NTmlSimulation::FlashAtFactory(uint8_t axisId, const std::string& path)
{
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> blocks;
    // The file is read before the lock is taken, so other threads are not held up by the disk.
    if (!NTmlSimReadSoftware(path, blocks))
        return false;
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    const std::string kept = mImpl->FlashPath(drive);
    // The software is written just once: a drive that already has a flash file keeps it, along
    // with later changes, and DriveOf has loaded it. Without a flash folder the call succeeds and
    // leaves the memory alone.
    if (kept.empty() || std::filesystem::exists(kept))
        return true;
    for (const auto& [start, words] : blocks)
        for (size_t i = 0; i < words.size(); ++i)
            drive.mMemory[static_cast<uint16_t>(start + i)] = words[i];
    mImpl->SaveFlash(drive);
    return true;
}

void NTmlSimulation::SetHoming(uint8_t axisId, double speed, double acceleration, double searchDistance)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    // Negative, infinite and NaN values become 0. StartMove ends a homing with speed 0 at once and
    // runs one with acceleration 0 without ramps.
    const auto positive = [](double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; };
    drive.mHomeSpeed = positive(speed);
    drive.mHomeAccel = positive(acceleration);
    drive.mHomeSearch = positive(searchDistance);
}

bool NTmlSimulation::IsMoving(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    if (!drive)
        return false;
    mImpl->RunClock(*drive);
    return drive->mMove.mActive;
}

void NTmlSimulation::RunDriveProgram(bool on)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mDriveProgram = on;
}

// Unlike FlashAtFactory, this overwrites the memory each time and does not save it to the flash
// file.
bool NTmlSimulation::LoadSoftware(uint8_t axisId, const std::string& path)
{
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> blocks;
    if (!NTmlSimReadSoftware(path, blocks))
        return false;
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto& drive = mImpl->DriveOf(axisId);
    for (const auto& [start, words] : blocks)
        for (size_t i = 0; i < words.size(); ++i)
            drive.mMemory[static_cast<uint16_t>(start + i)] = words[i];
    return true;
}

size_t NTmlSimulation::GetPvtBufferCount(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    if (!drive)
        return 0;
    mImpl->RunClock(*drive);
    return drive->mBuffer.size();
}

bool NTmlSimulation::IsPvtRunning(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    if (!drive)
        return false;
    mImpl->RunClock(*drive);
    return drive->mRunning;
}

std::vector<NTmlSimulation::PvtPoint> NTmlSimulation::GetRunPoints(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    return drive ? drive->mRunPoints : std::vector<PvtPoint>{};
}

// The latest time over all drives; drives that have received no point are skipped, and the result
// is empty if none has.
std::optional<std::chrono::steady_clock::time_point> NTmlSimulation::LastPointSentAt() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    std::optional<std::chrono::steady_clock::time_point> last;
    for (const auto& entry : mImpl->mDrives)
        if (const auto& at = entry.second->mLastPointAt; at && (!last || *at > *last))
            last = at;
    return last;
}

std::set<int> NTmlSimulation::GetDriveGroups(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    return drive ? drive->mGroups : std::set<int>{};
}

std::vector<std::string> NTmlSimulation::GetExecuted(uint8_t axisId) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    auto* drive = mImpl->FindDrive(axisId);
    return drive ? drive->mExecuted : std::vector<std::string>{};
}

// Queues a message as if the drive had sent it, without changing any register. The same limit as
// in Report applies.
void NTmlSimulation::PostDriveMessage(short axisId, short address, long value)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mMessages.push_back(Impl::Message{axisId, address, value});
    if (mImpl->mMessages.size() > Impl::kMaxMessages)
        mImpl->mMessages.pop_front();
}

size_t NTmlSimulation::GetPendingMessageCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mMessages.size();
}

int NTmlSimulation::GetOpenChannelCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    // Counts the entries whose value is true, not the size of the map, since an entry can also
    // hold false.
    return static_cast<int>(std::count_if(mImpl->mChannels.begin(), mImpl->mChannels.end(),
                                          [](const auto& entry) { return entry.second; }));
}

int NTmlSimulation::GetLoadedSetupCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    // Counts for the calling thread alone. It uses find and not ContextOf, so that asking does not
    // create a context.
    auto it = mImpl->mContexts.find(std::this_thread::get_id());
    return it == mImpl->mContexts.end() ? 0 : static_cast<int>(it->second.mSetups.size());
}

size_t NTmlSimulation::GetThreadContextCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mContexts.size();
}

void NTmlSimulation::FailCall(const std::string& function, int times, const std::string& text, int axisId)
{
    // A count of 0 has to be dropped here: InjectedFailure counts down positive values only and
    // would treat 0 as endless.
    if (times == 0)
        return;
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mFailures.push_back(Impl::Failure{function, times, text, axisId});
}

void NTmlSimulation::ClearFailures()
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mFailures.clear();
}

std::vector<NTmlSimulation::Call> NTmlSimulation::GetCalls() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return {mImpl->mJournal.begin(), mImpl->mJournal.end()};
}

// A negative axis fits all axes and an empty argument fits all arguments. Calls that have already
// dropped out of the journal are not counted.
int NTmlSimulation::CountCalls(const std::string& function, int axisId, const std::string& argument) const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return static_cast<int>(std::count_if(mImpl->mJournal.begin(), mImpl->mJournal.end(), [&](const Call& call) {
        return call.mFunction == function && (axisId < 0 || call.mAxisId == axisId) &&
               (argument.empty() || call.mArgument == argument);
    }));
}

void NTmlSimulation::ClearCalls()
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mJournal.clear();
}

void NTmlSimulation::UseManualClock(bool manual)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    // Read before the flag changes, so the manual clock goes on from the real one and moves under
    // way do not jump.
    mImpl->mManualNow = mImpl->Now();
    mImpl->mManualClock = manual;
}

// Moves on in a single step, however large; RunClock catches up with all segments that ended
// within it. The probe follows the new positions before the reports go out. While the real clock
// is in use, Now ignores the added time.
void NTmlSimulation::AdvanceTime(uint64_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mManualNow += milliseconds;
    mImpl->RunClock();
    mImpl->mProbe.Follow(*mImpl);
    mImpl->ReportAll();
}

void NTmlSimulation::SetSamplePeriodMs(uint8_t axisId, double milliseconds)
{
    // StartMove divides by the period, so zero, negative and non-finite values are refused and the
    // earlier period stays.
    if (!(milliseconds > 0.0) || !std::isfinite(milliseconds))
        return;
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->DriveOf(axisId).mSamplePeriodMs = milliseconds;
}

void NTmlSimulation::SetProbeAxes(const NSimProbeAxes& axes)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mProbe.SetAxes(axes);
    // Follows at once, so the probe reflects the new axes without waiting for a drive to move.
    // SetProbeHead and SetWorkpiece do the same.
    mImpl->mProbe.Follow(*mImpl);
}

void NTmlSimulation::SetProbeHead(const NSimProbeHead& head)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mProbe.SetHead(head);
    mImpl->mProbe.Follow(*mImpl);
}

void NTmlSimulation::SetWorkpiece(std::shared_ptr<const NSimWorkpiece> piece)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mProbe.SetWorkpiece(std::move(piece));
    mImpl->mProbe.Follow(*mImpl);
}

std::shared_ptr<const NSimWorkpiece> NTmlSimulation::GetWorkpiece() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mProbe.GetWorkpiece();
}

double NTmlSimulation::GetProbeReading()
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    // Brings the probe up to date first, since drives may have moved since the last call that made
    // it follow.
    mImpl->mProbe.Follow(*mImpl);
    return mImpl->mProbe.GetReading();
}
