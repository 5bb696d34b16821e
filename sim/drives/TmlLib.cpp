// The motion library's calls on the simulated drives.

#include "sim/drives/NTmlSimulationImpl.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace {

using Impl = NTmlSimulation::Impl;
using Drive = NTmlSimulation::Impl::Drive;

// Answers the motion library's calls by changing the state of simulated drives. Most calls go
// through AxisCall or ChannelCall, which take the bus lock, journal the call, check channel,
// selection and injected failures, run the call's body and turn its error text into a false
// result. Callers open a channel, load a setup, set up an axis with it and select that axis before
// they command it. Selections, setups and the last error text belong to the calling thread, while
// drives, channels and queued messages are shared by all threads.
thread_local std::string tLastError;

Impl& Bus()
{
    return NTmlSimulation::Instance().GetImpl();
}

// Both values are passed as long long, so the format must use %lld; a second value the format does
// not name is ignored. Texts beyond 159 characters are cut.
std::string Format(const char* format, long long a, long long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// An index not in the map, such as the -1 of a thread that has selected no channel, counts as
// closed.
bool ChannelOpen(const Impl& impl, const Impl::Context& context)
{
    auto it = impl.mChannels.find(context.mChannel);
    return it != impl.mChannels.end() && it->second;
}

// Ends a call: the error becomes the thread's last error text, queued log
// texts go to the log handler.
bool Finish(const std::string& error)
{
    // Must run after the caller has released the bus lock, because the flush takes the same
    // non-recursive mutex. A successful call leaves the former error text in place, so that text
    // tells something only right after a failure.
    NTmlSimFlushLog();
    if (!error.empty()) {
        tLastError = error;
        return false;
    }
    return true;
}

// A call on the thread's selected axis. body returns an error text, empty on
// success.
template <typename Body>
bool AxisCall(const char* function, std::string argument, Body body)
{
    std::string error;
    {
        Impl& impl = Bus();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        Impl::Context& context = impl.ContextOf();
        // Journalled before the checks, so refused calls are recorded too.
        impl.Journal(function, context.mAxis, std::move(argument));
        Drive* drive = context.mAxis >= 0 ? impl.FindDrive(context.mAxis) : nullptr;
        if (!ChannelOpen(impl, context))
            error = "No communication channel is open.";
        else if (context.mAxis < 0)
            error = "No axis is selected.";
        else if (auto failure = impl.InjectedFailure(function, context.mAxis))
            error = *failure;
        else if (!drive)
            error = Format("Axis %lld does not answer.", context.mAxis);
        else {
            // Brings the drive up to the present clock first, so that the body works on the
            // position of now: a stop, for example, ends the move where the axis has got to, not
            // where the last call left it.
            impl.RunClock(*drive);
            error = body(impl, *drive);
            impl.mProbe.Follow(impl);
            // Comes last, so that register changes made by the body are queued as messages within
            // the same call, also when the body returned an error.
            impl.Report(*drive);
        }
    }
    return Finish(error);
}

// A call that needs an open channel but no axis.
template <typename Body>
bool ChannelCall(const char* function, std::string argument, int failureAxis, Body body)
{
    std::string error;
    {
        Impl& impl = Bus();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        Impl::Context& context = impl.ContextOf();
        // failureAxis is the axis or group id the call names, or -1 when it names none; it serves
        // both the journal and the match with injected failures, whatever axis the thread has
        // selected.
        impl.Journal(function, failureAxis, std::move(argument));
        if (!ChannelOpen(impl, context))
            error = "No communication channel is open.";
        else if (auto failure = impl.InjectedFailure(function, failureAxis))
            error = *failure;
        else
            error = body(impl, context);
    }
    return Finish(error);
}

std::string PushPoint(Drive& drive, const NTmlSimulation::PvtPoint& point)
{
    // Stamped before the checks, so refused points count as sent. It is real time even while the
    // simulation clock is driven by hand.
    drive.mLastPointAt = std::chrono::steady_clock::now();
    if (!std::isfinite(point.mVelocity))
        return "Invalid PVT point.";
    const int32_t length = drive.Get("PVTBUFLEN");
    // A buffer length that is unset, zero or negative gives room for 220 points. With PVTBUFLEN at
    // 7, the eighth waiting point is refused.
    const size_t capacity = length > 0 ? static_cast<size_t>(length) : 220;
    if (drive.mBuffer.size() >= capacity)
        return "PVT buffer overflow.";
    // The counter has seven bits: after 127 the next expected value is (127 + 1) & 0x7F = 0. A
    // mismatch still returns success to the caller and leaves the expected value as it was, so the
    // sender has to go on from that value; TS_PVTSetup or a first point clears the flag.
    if ((point.mIntegrityCounter & 0x7F) != drive.mExpectedIc) {
        // The drive refuses the point and flags the mismatch in PVTSTS.
        drive.mIcError = true;
    } else {
        // When a running profile has run dry, the new point's segment starts no earlier than now.
        // With a segment start of 100 and a clock of 500 it becomes 500; otherwise the 400 ms of
        // waiting would count as time already run on this point.
        if (drive.mBuffer.empty() && drive.mRunning)
            drive.mSegmentStart = std::max<uint64_t>(drive.mSegmentStart, Bus().Now());
        drive.mBuffer.push_back(point);
        drive.mExpectedIc = static_cast<uint16_t>((point.mIntegrityCounter + 1) & 0x7F);
    }
    drive.UpdatePvtStatus();
    return {};
}

std::string FirstPoint(Drive& drive, const NTmlSimulation::PvtPoint& point)
{
    // Takes the point's own counter as the expected one, so a first point cannot mismatch. The
    // buffer is not cleared here: points already waiting stay ahead of it, and a full buffer still
    // refuses it, though the error flags are reset by then.
    drive.mExpectedIc = point.mIntegrityCounter & 0x7F;
    drive.mIcError = false;
    drive.mExhaustion = false;
    return PushPoint(drive, point);
}

// Whatever the drive runs ends where the axis stands: a move, a velocity,
// and the point buffer with the points not yet run.
void EndMotion(Drive& drive)
{
    // The move is stopped before the target is set to the actual position, so that both agree on
    // the place where the axis stands. The two status updates come last because they have to see
    // the cleared flags and the empty buffer.
    drive.StopMove();
    drive.Set("ASPD", 0);
    drive.Set("TPOS", drive.Get("APOS"));
    drive.mMotionPending = false;
    drive.mRunning = false;
    drive.mBuffer.clear();
    drive.UpdateMotionStatus();
    drive.UpdatePvtStatus();
}

// What the machine's drive program does when one of its functions is
// called, as far as the control side can see it.
void RunDriveProgram(Drive& drive, const std::string& label)
{
    if (label == "fctStopAxis") {
        // The axis stops where it is and is turned off.
        EndMotion(drive);
        // The same two bits that TS_Power switches, so the axis reads as off whichever way it was
        // turned off.
        drive.SetBits("SRL", 1u << 15, false);
        drive.SetBits("MSR", 1u << 13, false);
    } else if (label == "fctHome") {
        // The drive travels to its home switch and on to the index pulse,
        // and sets its position to zero there; the function runs meanwhile.
        // The control turns the axis on before it homes: with the power
        // stage off or in fault the homing's moves are not executed, the
        // axis stands and the function waits for them until aborted.
        drive.Set("vHomed", 0);
        if (!drive.CanMove()) {
            drive.RefuseCommand();
            drive.SetBits("SRL", 1u << 8, true);
            // With -1 the function bit survives any number of SRL reads; TS_ABORT can still end
            // it, since the function is marked abortable.
            drive.mRunningReads = -1;
            drive.mRunningAbortable = true;
            return;
        }
        const double from = drive.Get("APOS");
        // The target lies beyond zero as seen from the start. With a search distance of 200, a
        // start at 5000 travels to -200 and a start at -5000 to 200; a start at exactly 0 goes to
        // -200.
        const double to = from >= 0.0 ? -drive.mHomeSearch : drive.mHomeSearch;
        // At speed 0 StartMove homes at once, so the function is not marked as running and the
        // first status read finds it ended.
        if (drive.mHomeSpeed > 0.0) {
            drive.SetBits("SRL", 1u << 8, true);
            drive.mRunningReads = -1;
            drive.mRunningAbortable = true;
        }
        drive.StartMove(Bus().Now(), to, drive.mHomeSpeed, drive.mHomeAccel, true);
    }
}

std::string CallLabel(Drive& drive, const char* label)
{
    if (!label || !*label)
        return "Invalid label.";
    // Recorded whether or not the drive program is on, so tests can see which labels were called
    // even when the functions change nothing.
    drive.mCalledFunctions.emplace_back(label);
    if (Bus().mDriveProgram) {
        RunDriveProgram(drive, label);
        Bus().mProbe.OnFunction(Bus(), drive.mId, label);
    }
    auto it = drive.mFunctions.find(label);
    const Impl::Function function = it == drive.mFunctions.end() ? Impl::Function{} : it->second;
    // Runs set for this label come after the drive program and replace what it set: 3 runs for
    // "fctHome" overwrite the homing's -1. Zero runs, which is also what a label without an entry
    // gets, leave a homing's running state alone.
    if (function.mRuns != 0) {
        drive.SetBits("SRL", 1u << 8, true);
        drive.mRunningReads = function.mRuns;
        drive.mRunningAbortable = function.mAbortable;
    }
    return {};
}

bool ValidName(const char* name)
{
    return name && *name;
}

} // namespace

void NTmlSimSetLastError(const std::string& text)
{
    tLastError = text;
}

// ---------------------------------------------------------------------------
// Channel

int TS_OpenChannel(const char* device, uint8_t channelType, uint8_t hostId, uint32_t baudRate)
{
    std::string error;
    int index = -1;
    {
        Impl& impl = Bus();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        impl.Journal("TS_OpenChannel", -1, device ? device : "");
        (void)channelType;
        (void)hostId;
        if (!device || !*device)
            error = "Invalid device name.";
        else if (baudRate == 0)
            error = "Invalid baud rate.";
        else if (auto failure = impl.InjectedFailure("TS_OpenChannel", -1))
            error = *failure;
        else {
            // Takes the lowest index not open, so with channels 0 and 2 open the new one is 1. The
            // calling thread has the new channel selected at once, without TS_SelectChannel.
            index = 0;
            while (impl.mChannels.count(index) && impl.mChannels[index])
                ++index;
            impl.mChannels[index] = true;
            impl.ContextOf().mChannel = index;
            impl.LogText("Channel " + std::to_string(index) + " opened on " + device);
        }
    }
    Finish(error);
    return error.empty() ? index : -1;
}

bool TS_SelectChannel(int channel)
{
    std::string error;
    {
        Impl& impl = Bus();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        impl.Journal("TS_SelectChannel", -1, std::to_string(channel));
        // Channels belong to the whole bus, so a thread may select one that another thread opened.
        // Its own setups and its selected axis or group stay as they were.
        auto it = impl.mChannels.find(channel);
        if (it == impl.mChannels.end() || !it->second)
            error = Format("Channel %lld is not open.", channel);
        else if (auto failure = impl.InjectedFailure("TS_SelectChannel", -1))
            error = *failure;
        else
            impl.ContextOf().mChannel = channel;
    }
    return Finish(error);
}

void TS_CloseChannel(int channel)
{
    // Reaches no thread-local state: it may run while a thread ends.
    Impl& impl = Bus();
    std::lock_guard<std::mutex> lock(impl.mMutex);
    impl.Journal("TS_CloseChannel", -1, std::to_string(channel));
    auto it = impl.mChannels.find(channel);
    // Closing an unknown or already closed channel does nothing and sets no error text.
    if (it == impl.mChannels.end() || !it->second)
        return;
    impl.mChannels.erase(it);
    // Each thread that had the channel selected loses that selection. Indexes are used again, so
    // the next channel opened could get the same number, and those threads would otherwise be on
    // it without having selected it.
    for (auto& entry : impl.mContexts)
        if (entry.second.mChannel == channel)
            entry.second.mChannel = -1;
}

// ---------------------------------------------------------------------------
// Setup

int TS_LoadSetup(const char* setupFile)
{
    int index = -1;
    const bool ok = ChannelCall("TS_LoadSetup", setupFile ? setupFile : "", -1,
                                [&](Impl& impl, Impl::Context& context) -> std::string {
                                    // Only checks that the file can be opened; its content is not
                                    // read.
                                    if (!setupFile || !*setupFile || !std::ifstream(setupFile))
                                        return std::string("Cannot open setup file ") + (setupFile ? setupFile : "") +
                                               ".";
                                    // Indexes count from 0 in the order this thread loaded its
                                    // setups; loading the same file twice gives two indexes.
                                    // Another thread cannot use them.
                                    context.mSetups.emplace_back(setupFile);
                                    index = static_cast<int>(context.mSetups.size()) - 1;
                                    impl.LogText(std::string("Setup loaded from ") + setupFile);
                                    return {};
                                });
    return ok ? index : -1;
}

bool TS_SetupAxis(uint8_t axisId, int setupIndex)
{
    return ChannelCall("TS_SetupAxis", std::to_string(setupIndex), axisId,
                       [&](Impl& impl, Impl::Context& context) -> std::string {
                           if (setupIndex < 0 || setupIndex >= static_cast<int>(context.mSetups.size()))
                               return Format("Invalid setup index %lld.", setupIndex);
                           // Called for its effect: it puts the drive on the bus when it is not
                           // there yet. Setting up the same axis again only replaces the setup
                           // index.
                           impl.DriveOf(axisId);
                           context.mAxisSetups[axisId] = setupIndex;
                           return {};
                       });
}

bool TS_SetupGroup(uint8_t groupId, int setupIndex)
{
    return ChannelCall("TS_SetupGroup", std::to_string(setupIndex), groupId,
                       [&](Impl&, Impl::Context& context) -> std::string {
                           if (setupIndex < 0 || setupIndex >= static_cast<int>(context.mSetups.size()))
                               return Format("Invalid setup index %lld.", setupIndex);
                           // This lets the thread select the group but adds no drive to it;
                           // TS_Execute finds the members by each drive's own mGroups.
                           context.mGroupSetups[groupId] = setupIndex;
                           return {};
                       });
}

bool TS_SelectAxis(uint8_t axisId)
{
    return ChannelCall("TS_SelectAxis", std::to_string(axisId), axisId,
                       [&](Impl& impl, Impl::Context& context) -> std::string {
                           // The axis must have been set up by this same thread; a setup made by
                           // another thread does not count.
                           if (!context.mAxisSetups.count(axisId))
                               return Format("Axis %lld is not set up.", axisId);
                           if (!impl.FindDrive(axisId))
                               return Format("Axis %lld does not answer.", axisId);
                           context.mAxis = axisId;
                           context.mGroup = -1;
                           return {};
                       });
}

bool TS_SelectGroup(uint8_t groupId)
{
    return ChannelCall("TS_SelectGroup", std::to_string(groupId), groupId,
                       [&](Impl&, Impl::Context& context) -> std::string {
                           // Group 1 holds every drive and needs no setup of its own.
                           if (groupId != 1 && !context.mGroupSetups.count(groupId))
                               return Format("Group %lld is not set up.", groupId);
                           // Axis and group selection exclude each other. While a group is
                           // selected, calls made through AxisCall fail with "No axis is
                           // selected." until TS_SelectAxis is called again.
                           context.mGroup = groupId;
                           context.mAxis = -1;
                           return {};
                       });
}

// ---------------------------------------------------------------------------
// Drive

bool TS_Reset()
{
    return AxisCall("TS_Reset", {}, [](Impl& impl, Drive& drive) -> std::string {
        impl.ResetDrive(drive);
        return {};
    });
}

bool TS_ResetFault()
{
    return AxisCall("TS_ResetFault", {}, [](Impl&, Drive& drive) -> std::string {
        // Persistent errors come back at once. Bits 6 and 7 alone do not hold the fault bit: a
        // persistent 0x0040 stays in MER while SRH bit 15 clears, but 0x0041 keeps bit 15 set.
        drive.Set("MER", drive.mPersistentMer);
        drive.SetBits("SRH", 1u << 15, (drive.mPersistentMer & ~((1u << 6) | (1u << 7))) != 0);
        return {};
    });
}

bool TS_Power(int on)
{
    return AxisCall("TS_Power", std::to_string(on), [on](Impl&, Drive& drive) -> std::string {
        // Only turning on is refused in a fault; turning off works in any state.
        if (on && (drive.Reg("SRH") & (1u << 15)))
            return "Drive is in fault state.";
        drive.SetBits("SRL", 1u << 15, on != 0);
        drive.SetBits("MSR", 1u << 13, on != 0);
        if (!on)
            drive.Halt();
        return {};
    });
}

bool TS_GetInput(uint8_t input, uint8_t& value)
{
    return AxisCall("TS_GetInput", std::to_string(input), [&](Impl&, Drive& drive) -> std::string {
        // INSTATUS holds one bit per input, 0 to 15: with 0x0005, inputs 0 and 2 read 1 and input
        // 1 reads 0. On an error the caller's value is left untouched.
        if (input >= 16)
            return Format("Invalid input %lld.", input);
        value = (drive.Reg("INSTATUS") >> input) & 1u;
        return {};
    });
}

// ---------------------------------------------------------------------------
// Motion

bool TS_MoveAbsolute(int32_t position, double speed, double acceleration, int, int)
{
    return AxisCall("TS_MoveAbsolute", std::to_string(position), [&](Impl&, Drive& drive) -> std::string {
        if (!std::isfinite(speed) || !std::isfinite(acceleration))
            return "Invalid motion parameters.";
        // With the power stage off or in fault the drive does not execute
        // the move: it flags a command error and the axis stands.
        if (!drive.CanMove()) {
            // The call itself still succeeds; the caller learns of the refusal only from the
            // command error in MER.
            drive.RefuseCommand();
            return {};
        }
        // A new move takes over from a running profile: the points left in
        // the buffer are dropped. Points loaded for a profile not yet
        // started stay.
        if (drive.mRunning) {
            drive.mRunning = false;
            drive.mBuffer.clear();
            drive.mMode = Drive::Mode::PP;
            drive.UpdatePvtStatus();
        }
        drive.Set("TPOS", position);
        if (drive.mMotionHeld) {
            // A held move drops any timed move under way, so the clock no longer carries the
            // position along; the motion stays pending until the test completes it.
            drive.mMove = Drive::Move{};
            drive.mMotionPending = true;
            drive.UpdateMotionStatus();
        } else {
            // The move takes its time: the position follows the profile.
            drive.StartMove(Bus().Now(), position, std::fabs(speed), std::fabs(acceleration), false);
        }
        return {};
    });
}

bool TS_MoveVelocity(double speed, double acceleration, int, int)
{
    return AxisCall("TS_MoveVelocity", {}, [&](Impl&, Drive& drive) -> std::string {
        if (!std::isfinite(speed) || !std::isfinite(acceleration) || std::fabs(speed) >= 32768.0)
            return "Invalid motion parameters.";
        // With the power stage off or in fault the drive does not execute
        // the move: it flags a command error and the axis stands.
        if (!drive.CanMove()) {
            drive.RefuseCommand();
            return {};
        }
        // ASPD holds 16.16 fixed point: 1.5 is stored as 98304. Magnitudes from 32768 on were
        // refused above because 32768 * 65536 = 2^31 does not fit a signed 32-bit value.
        drive.Set("ASPD", static_cast<int32_t>(std::llround(speed * 65536.0)));
        // A velocity has no target to arrive at, so the motion stays pending until something ends
        // it; a speed of 0 leaves nothing pending.
        drive.mMotionPending = speed != 0.0;
        drive.UpdateMotionStatus();
        return {};
    });
}

bool TS_Stop()
{
    return AxisCall("TS_Stop", {}, [](Impl&, Drive& drive) -> std::string {
        // Unlike "fctStopAxis", this leaves the axis turned on.
        EndMotion(drive);
        return {};
    });
}

bool TS_SetPosition(int32_t position)
{
    return AxisCall("TS_SetPosition", std::to_string(position), [&](Impl&, Drive& drive) -> std::string {
        // Nothing travels: the present place gets a new number, and the target takes the same one
        // so that no distance remains between them.
        drive.Set("APOS", position);
        drive.Set("TPOS", position);
        return {};
    });
}

bool TS_SetTargetPositionToActual()
{
    return AxisCall("TS_SetTargetPositionToActual", {}, [](Impl&, Drive& drive) -> std::string {
        drive.Set("TPOS", drive.Get("APOS"));
        return {};
    });
}

// ---------------------------------------------------------------------------
// TML program

bool TS_Execute(const char* tmlText)
{
    std::string error;
    {
        Impl& impl = Bus();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        Impl::Context& context = impl.ContextOf();
        // A selected group goes before the axis. The journal and the injected failures then see
        // the group id in place of an axis id.
        const int target = context.mGroup >= 0 ? context.mGroup : context.mAxis;
        impl.Journal("TS_Execute", target, tmlText ? tmlText : "");
        if (!ChannelOpen(impl, context))
            error = "No communication channel is open.";
        else if (target < 0)
            error = "No axis or group is selected.";
        else if (!tmlText || !*tmlText)
            error = "Empty TML command.";
        else if (auto failure = impl.InjectedFailure("TS_Execute", target))
            error = *failure;
        else if (context.mGroup >= 0) {
            for (auto& [id, drive] : impl.mDrives) {
                // A drive takes a group command only if this thread has set it up and it belongs
                // to the group; group 1 takes in all drives the thread has set up. A group without
                // members is no error, the command then reaches nobody.
                const bool member = context.mAxisSetups.count(id) &&
                                    (context.mGroup == 1 || drive->mGroups.count(context.mGroup));
                if (!member)
                    continue;
                impl.RunClock(*drive);
                impl.ExecuteOn(*drive, tmlText);
                impl.Report(*drive);
            }
        } else if (Drive* drive = impl.FindDrive(context.mAxis)) {
            impl.RunClock(*drive);
            impl.ExecuteOn(*drive, tmlText);
            impl.mProbe.Follow(impl);
            impl.Report(*drive);
        } else {
            error = Format("Axis %lld does not answer.", context.mAxis);
        }
    }
    return Finish(error);
}

bool TS_CALL_Label(const char* label)
{
    return AxisCall("TS_CALL_Label", label ? label : "",
                    [&](Impl&, Drive& drive) { return CallLabel(drive, label); });
}

bool TS_CancelableCALL_Label(const char* label)
{
    // Does the same as TS_CALL_Label; the two differ only in the name the journal and the injected
    // failures see. Whether the function can be aborted depends on the drive's settings, not on
    // which of the two calls started it.
    return AxisCall("TS_CancelableCALL_Label", label ? label : "",
                    [&](Impl&, Drive& drive) { return CallLabel(drive, label); });
}

void TS_ABORT()
{
    AxisCall("TS_ABORT", {}, [](Impl&, Drive& drive) -> std::string {
        // A function that cannot be aborted keeps running and the caller is not told. As the call
        // returns nothing, its failures show only in TS_GetLastErrorText.
        if (drive.mRunningAbortable) {
            // An aborted homing stops where the axis stands.
            if (drive.mMove.mHoming) {
                drive.StopMove();
                drive.Set("TPOS", drive.Get("APOS"));
                drive.mMotionPending = false;
                drive.UpdateMotionStatus();
            }
            drive.SetBits("SRL", 1u << 8, false);
            drive.mRunningReads = 0;
        }
        return {};
    });
}

// ---------------------------------------------------------------------------
// Drive memory

bool TS_GetIntVariable(const char* name, int16_t& value)
{
    return AxisCall("TS_GetIntVariable", name ? name : "", [&](Impl&, Drive& drive) -> std::string {
        if (!ValidName(name))
            return "Invalid variable name.";
        // Only 16-bit reads of SRL count. With 2 runs, the first two reads show the bit while the
        // count goes 2, 1, 0, and the third read clears it before the value is taken. A count of
        // -1 is never lowered.
        if (std::string(name) == "SRL" && (drive.Reg("SRL") & (1u << 8))) {
            // A running function shows for its number of status reads.
            if (drive.mRunningReads == 0)
                drive.SetBits("SRL", 1u << 8, false);
            else if (drive.mRunningReads > 0)
                --drive.mRunningReads;
        }
        // Gives the low 16 bits as a signed number, so a raw 0x00018000 reads as -32768.
        value = static_cast<int16_t>(drive.Get(name) & 0xFFFF);
        return {};
    });
}

bool TS_SetIntVariable(const char* name, int16_t value)
{
    return AxisCall("TS_SetIntVariable", name ? name : "", [&](Impl&, Drive& drive) -> std::string {
        if (!ValidName(name))
            return "Invalid variable name.";
        // The value is widened with its sign and replaces all 32 bits: -1 is stored as 0xFFFFFFFF,
        // and a former upper half is lost.
        drive.Set(name, value);
        // The buffer status depends on this length, so it is brought up to date at once and not
        // first at the next point.
        if (std::string(name) == "PVTBUFLEN")
            drive.UpdatePvtStatus();
        return {};
    });
}

bool TS_GetLongVariable(const char* name, int32_t& value)
{
    return AxisCall("TS_GetLongVariable", name ? name : "", [&](Impl&, Drive& drive) -> std::string {
        if (!ValidName(name))
            return "Invalid variable name.";
        value = drive.Get(name);
        return {};
    });
}

bool TS_SetLongVariable(const char* name, int32_t value)
{
    return AxisCall("TS_SetLongVariable", name ? name : "", [&](Impl&, Drive& drive) -> std::string {
        if (!ValidName(name))
            return "Invalid variable name.";
        drive.Set(name, value);
        return {};
    });
}

bool TS_GetFixedVariable(const char* name, double& value)
{
    return AxisCall("TS_GetFixedVariable", name ? name : "", [&](Impl&, Drive& drive) -> std::string {
        if (!ValidName(name))
            return "Invalid variable name.";
        // The same raw value seen as 16.16: 98304 reads as 1.5. Dividing by a double keeps the
        // fraction.
        value = drive.Get(name) / 65536.0;
        return {};
    });
}

bool TS_SetFixedVariable(const char* name, double value)
{
    return AxisCall("TS_SetFixedVariable", name ? name : "", [&](Impl&, Drive& drive) -> std::string {
        if (!ValidName(name))
            return "Invalid variable name.";
        if (!std::isfinite(value) || std::fabs(value) >= 32768.0)
            return "Fixed value out of range.";
        // Rounds to the nearest 1/65536: 0.1 becomes 6554 and reads back as about 0.100006, so a
        // value read back should not be compared for exact equality.
        drive.Set(name, static_cast<int32_t>(std::llround(value * 65536.0)));
        return {};
    });
}

bool TS_GetBuffer(uint16_t address, uint16_t* words, uint16_t count)
{
    return AxisCall("TS_GetBuffer", std::to_string(address), [&](Impl&, Drive& drive) -> std::string {
        if (count > 0 && !words)
            return "Invalid buffer.";
        for (uint16_t i = 0; i < count; ++i) {
            // Addresses wrap at 16 bits, so the word after 0xFFFF is taken from 0x0000. Words
            // never written read 0 and get no entry.
            auto it = drive.mMemory.find(static_cast<uint16_t>(address + i));
            words[i] = it == drive.mMemory.end() ? 0 : it->second;
        }
        return {};
    });
}

bool TS_SetBuffer(uint16_t address, const uint16_t* words, uint16_t count)
{
    return AxisCall("TS_SetBuffer", std::to_string(address), [&](Impl&, Drive& drive) -> std::string {
        if (count > 0 && !words)
            return "Invalid buffer.";
        for (uint16_t i = 0; i < count; ++i)
            drive.mMemory[static_cast<uint16_t>(address + i)] = words[i];
        // The point buffer's low level is a word of this memory, so a write can change the buffer
        // status.
        drive.UpdatePvtStatus();
        return {};
    });
}

bool TS_OnlineChecksum(uint16_t firstAddress, uint16_t lastAddress, uint16_t& checksum)
{
    return AxisCall("TS_OnlineChecksum", std::to_string(firstAddress) + "-" + std::to_string(lastAddress),
                    [&](Impl&, Drive& drive) -> std::string {
                        if (lastAddress < firstAddress)
                            return "Invalid address range.";
                        uint16_t sum = 0;
                        // Sums the words modulo 65536, both end addresses included: 0xFFFF and
                        // 0x0002 give 0x0001. Words never written count as 0, so walking only the
                        // stored ones gives the full sum.
                        for (auto it = drive.mMemory.lower_bound(firstAddress);
                             it != drive.mMemory.end() && it->first <= lastAddress; ++it)
                            sum = static_cast<uint16_t>(sum + it->second);
                        checksum = sum;
                        return {};
                    });
}

bool TS_DownloadSwFile(const char* path)
{
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> blocks;
    // The file is read before the bus is locked, so a slow disk does not hold up other threads. A
    // failed read is reported only in the body, after channel, axis and injected failures have
    // been checked.
    const bool read = path && *path && NTmlSimReadSoftware(path, blocks);
    return AxisCall("TS_DownloadSwFile", path ? path : "", [&](Impl& impl, Drive& drive) -> std::string {
        if (!read)
            return std::string("Cannot open file ") + (path ? path : "") + ".";
        // Reports success with the memory unchanged; a caller notices only by checking the memory
        // afterwards, for instance with TS_OnlineChecksum.
        if (drive.mFlashFaulty)
            return {};
        for (const auto& [start, words] : blocks)
            for (size_t i = 0; i < words.size(); ++i)
                drive.mMemory[static_cast<uint16_t>(start + i)] = words[i];
        // Saved only after all blocks are in memory, so the kept flash holds the whole download.
        // Words written with TS_SetBuffer are not saved by that call.
        impl.SaveFlash(drive);
        impl.LogText(std::string("Downloaded ") + path);
        return {};
    });
}

// ---------------------------------------------------------------------------
// Profiles

bool TS_PVTSetup(int clearBuffer, int, int, int, int32_t, uint16_t integrityCounter, uint16_t)
{
    return AxisCall("TS_PVTSetup", {}, [&](Impl&, Drive& drive) -> std::string {
        // Clearing the buffer also ends a running profile. Without it the waiting points stay and
        // the profile runs on, while the error flags and the expected counter are still reset.
        if (clearBuffer) {
            drive.mBuffer.clear();
            drive.mRunning = false;
            drive.UpdateMotionStatus();
        }
        drive.mIcError = false;
        drive.mExhaustion = false;
        drive.mExpectedIc = integrityCounter & 0x7F;
        drive.UpdatePvtStatus();
        return {};
    });
}

bool TS_SendPVTFirstPoint(int32_t position, double velocity, uint16_t time, uint16_t integrityCounter, int,
                          int32_t, int, int)
{
    return AxisCall("TS_SendPVTFirstPoint", std::to_string(position), [&](Impl&, Drive& drive) {
        return FirstPoint(drive, {position, velocity, time, integrityCounter});
    });
}

bool TS_SendPVTPoint(int32_t position, double velocity, uint16_t time, uint16_t integrityCounter)
{
    return AxisCall("TS_SendPVTPoint", std::to_string(position), [&](Impl&, Drive& drive) {
        return PushPoint(drive, {position, velocity, time, integrityCounter});
    });
}

bool TS_SendPTFirstPoint(int32_t position, uint16_t time, uint16_t integrityCounter, int, int32_t, int, int)
{
    return AxisCall("TS_SendPTFirstPoint", std::to_string(position), [&](Impl&, Drive& drive) {
        // PT points carry no velocity; they are stored with 0.0 and share the buffer, the counter
        // check and the capacity with PVT points.
        return FirstPoint(drive, {position, 0.0, time, integrityCounter});
    });
}

bool TS_SendPTPoint(int32_t position, uint16_t time, uint16_t integrityCounter)
{
    return AxisCall("TS_SendPTPoint", std::to_string(position), [&](Impl&, Drive& drive) {
        return PushPoint(drive, {position, 0.0, time, integrityCounter});
    });
}

// ---------------------------------------------------------------------------
// Errors and drive messages

const char* TS_GetLastErrorText()
{
    // The pointer leads into this thread's own text and may become invalid when a later call of
    // the same thread fails, so callers that keep the text must copy it.
    return tLastError.c_str();
}

void TS_RegisterHandlerForUnrequestedDriveMessages(TS_DriveMessageHandler handler)
{
    Impl& impl = Bus();
    std::lock_guard<std::mutex> lock(impl.mMutex);
    impl.mMessageHandler = handler;
}

void TS_CheckForUnrequestedDriveMessages()
{
    std::deque<Impl::Message> messages;
    TS_DriveMessageHandler handler = nullptr;
    {
        Impl& impl = Bus();
        std::lock_guard<std::mutex> lock(impl.mMutex);
        // Needs neither a channel nor an axis and brings all drives up to now, so changes caused
        // by time alone, such as a move that has ended, are found here without any other call.
        impl.RunClock();
        impl.mProbe.Follow(impl);
        impl.ReportAll();
        // Takes the whole queue, so each message is delivered once, on the thread that happens to
        // check. With no handler registered the messages taken are dropped.
        messages.swap(impl.mMessages);
        handler = impl.mMessageHandler;
    }
    NTmlSimFlushLog();
    if (!handler)
        return;
    // Called in the order the messages were queued and with the lock released, so the handler may
    // call the library itself.
    for (const auto& message : messages)
        handler(message.mAxisId, message.mAddress, message.mValue);
}
