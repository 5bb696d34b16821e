/*
 * Builds the machine's parts in the variants the setup names, owns them in one list and works on
 * them through it. The constructor loads the settings, makes and links the parts, then starts the
 * stop lane. The update thread waits for the cycle's permission, then gives the parts frequent
 * fast updates and one slow update in turn. Stops and clears follow one another under one
 * recursive lock; a stop asked for on a notification thread passes through a single slot to the
 * lane. The destructor ends both threads before it takes the parts down.
 */
#include "machine/core/NMachineParts.h"

#include "drive/board/NTechnosoftAxis.h"
#include "drive/board/NTechnosoftBoard.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/barcode/NBarcodeReader.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/spindle/drive/AMC_Controller_Instance.h"
#include "machine/io/clamp/NClampOpenFlag.h"
#include "machine/part/NPartCommand.h"
#include "machine/core/NScheduler.h"
#include "machine/probe/NProbe_RevA.h"
#include "machine/probe/NProbe_Simulated.h"
#include "machine/spindle/NSpindle_RevA.h"
#include "machine/tester/NPartTester.h"
#include "machine/spindle/NSpindle_Simulated.h"
#include "machine/drill/NAuxSpindle_RevA.h"
#include "machine/drill/NAuxSpindle_Simulated.h"
#include "machine/io/clamp/NLensClamp_RevA.h"
#include "machine/io/clamp/NLensClamp_Simulated.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/door/NOperatorDoor_Simulated.h"
#include "machine/io/mister/NMister_RevA.h"
#include "machine/io/mister/NMister_Simulated.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/io/safety/NSafety_Simulated.h"
#include "machine/io/vacuum/NVacuum_RevA.h"
#include "machine/io/vacuum/NVacuum_Simulated.h"
#include "nutils/setup/NSetupDamage.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/thread/NThreadStart.h"

#include <chrono>
#include <cstdio>

using NUtils::NWException;

namespace {
// How deep the calling thread is in stops and clears (it holds the stop lock).
thread_local int tInStop = 0;
// Marks the calling thread as being inside a stop or a clear for as long as the object lives. It
// counts rather than sets a flag because StopFromThread calls Stop, so two of them are alive at
// once and the inner one's end must not clear the mark. ClearStopRequest reads the count to know
// whether it may wait for the lane.
struct InStop {
    InStop() { ++tInStop; }
    ~InStop() { --tInStop; }
    InStop(const InStop&) = delete;
    InStop& operator=(const InStop&) = delete;
};

// The lens clamp's open flag, kept on the Z axis.
class NZAxisClampFlag : public NClampOpenFlag {
public:
    explicit NZAxisClampFlag(NAxisPart* axis) : mAxis(axis) {}
    void SetClampOpen(bool open) override { mAxis->GetLensClampOpen().SetValue(open); }

private:
    // Not owned: the axis belongs to the parts list, and the flag is made only when there is a Z
    // axis.
    NAxisPart* mAxis;
};
} // namespace

// The keys are those GetPart's callers and the constructor raise, so a key renamed here has to be
// renamed at its throw as well. MACHINE_ERROR is the heading under which the errors of single
// parts are collected.
void NMachineParts_Language::DefineText()
{
    SetText("NO_OPERATOR_DOOR", "No valid operator revision defined in machine.xml");
    SetText("NO_LENS_CLAMP", "No valid lens clamp revision defined in machine.xml");
    SetText("NO_SPINDLE", "No valid spindle revision defined in machine.xml");
    SetText("NO_AXIS_X", "No valid X axis revision defined in machine.xml");
    SetText("NO_AXIS_Z", "No valid Z axis revision defined in machine.xml");
    SetText("NO_AXIS_C", "No valid C axis revision defined in machine.xml");
    SetText("NO_AXIS_P", "No valid P axis revision defined in machine.xml");
    SetText("NO_SAFETY", "No valid safety revision defined in machine.xml");
    SetText("NO_VACUUM", "No valid vacuum revision defined in machine.xml");
    SetText("NO_MULTI_AXIS", "No valid multi-axis part available in the machine.");
    SetText("NO_PROBE", "No valid probe revision defined in machine.xml");
    SetText("NO_MISTER", "No valid mister revision defined in machine.xml");
    SetText("NO_AUX_SPINDLE", "No valid aux. spindle revision defined in machine.xml");
    SetText("NO_DRILL", "No valid drill revision defined in machine.xml");
    SetText("NO_POWER_SUPPLY", "No valid power supply revision defined in machine.xml");
    SetText("NO_PART_TESTER", "Part tester doesn't exist");
    SetText("NO_BARCODE_READER", "Barcode reader doesn't exist");
    SetText("MACHINE_ERROR", "Machine error:");
    SetText("NO_SIMULATED_HARDWARE", "machine.xml says the hardware is simulated, but this program has no simulated "
                                     "hardware to run on.");
}

// The order matters: defaults, the file's values over them, the forced simulation over those, then
// the caller's hook, the assembly and the parts. A failing hook or assembly makes the constructor
// throw; an NWException while the parts are made does not, as CreateParts catches it.
NMachineParts::NMachineParts(bool forceSimulation, NMachineHardwareInterface* hardware, NScheduler* scheduler,
                             bool separateDrill, const NHardwareAssemblyMaker& makeAssembly,
                             const std::function<void(const NMachineParts&)>& beforeDevices)
    : NThread(this, HIGH, "NMachine"), NWLanguage(NMachineParts_Language().GetClassID()), mHardware(hardware),
      mScheduler(scheduler), mDaemonWatch(std::make_unique<NIoDaemonWatch>()), mSimulator(hardware)
{
    mSimulationMode.Init(false, "SimulationMode");
    mSimulatedHardware.Init(false, "SimulatedHardware");
    mOperatorDoorRev.Init("A", "OperatorDoor_Rev");
    mLensClampRev.Init("A", "LensClamp_Rev");
    mSpindleRev.Init("A", "Spindle_Rev");
    mProbeRev.Init("A", "Probe_Rev");
    mMisterRev.Init("A", "Mister_Rev");
    mVacuumRev.Init("A", "Vacuum_Rev");
    mSafetyRev.Init("A", "Safety_Rev");
    mDrillRevision.Init("A", "DrillRevision");
    mForceTechnosoftReset.Init(true, "ForceTechnosoftReset");
    mMqttAddr.Init(DEFAULT_MQTT_ADDRESS, "MqttAddr");
    mPictureStreamPort.Init(kDefaultPictureStreamPort, 1, 65535, "PictureStreamPort");
    mSerialNumber.Init("0000", "SerialNumber");
    mSoftwareVersion.Init("1.6.0~alpha.56", "SoftwareVersion");
    // Registered before the load, so that the load finds the params to fill.
    for (NUtils::NParam* param : SetupParams())
        NSetupSystem::Add(SETUP_ADDRESS, param);
    if (NSetupSystem::Load(SETUP_ADDRESS) == NSetupReadResult::DAMAGED)
        KeepSimulationOfDamagedSetup();

    // Comes after the load, so that the forced simulation wins over what the file says.
    if (forceSimulation)
        ConfigureForSimulation();
    if (beforeDevices) {
        // The hook sees the final settings while no part exists yet, so it can still refuse the
        // start by throwing.
        try {
            beforeDevices(*this);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the params
            // are taken out by hand; the setup system would otherwise be left with pointers to
            // members that are gone.
            for (NUtils::NParam* param : SetupParams())
                NSetupSystem::Remove(SETUP_ADDRESS, param);
            throw;
        }
    }
    // The parts' hardware variants over simulated hardware: the assembly of
    // it starts first, or the machine does not start.
    if (OnSimulatedHardware() && !InSimulation()) {
        try {
            // An empty maker and a maker that returns nothing end the same way, with
            // NO_SIMULATED_HARDWARE, rather than falling back to real drives.
            if (!makeAssembly)
                throw NWException(this, "NO_SIMULATED_HARDWARE");
            mAssembly = makeAssembly();
            if (!mAssembly)
                throw NWException(this, "NO_SIMULATED_HARDWARE");
            mAssembly->Start(*this, mHardware);
        } catch (...) {
            // The assembly goes first, while the settings it was started with are still
            // registered.
            mAssembly.reset();
            for (NUtils::NParam* param : SetupParams())
                NSetupSystem::Remove(SETUP_ADDRESS, param);
            throw;
        }
    }
    // The simulator thread starts with the first simulated command.
    mSeparateDrill = separateDrill;
    // Runs after the assembly has started, because the spindle asks it for its serial device.
    CreateParts();
    // Started last, when the parts list is complete. A stop handed over before this point stays in
    // the slot, and the lane finds it on its first look.
    mStopLane = NUtils::StartThread([this] { StopLaneLoop(); });
}

void NMachineParts::KeepSimulationOfDamagedSetup()
{
    // The built-in settings name a real machine: a simulated one whose file
    // was damaged stays simulated when its damaged copy still says so.
    const std::string file = NSetupSystem::GetPath() + NSetupAddress(SETUP_ADDRESS).GetFileName();
    // The damaged copy that was set aside, not the file now in use, is what gets searched.
    const std::string aside = NSetupDamage::AsideOf(file);
    for (NUtils::NBoolParam* flag : {&mSimulationMode, &mSimulatedHardware}) {
        // Each flag is judged by itself: one can be kept while the other stays at its default.
        // Just the exact words true and false count; a text such as TRUE, or an element that is
        // not whole, is passed over.
        const std::optional<std::string> text = NSetupDamage::WholeElementText(aside, flag->GetName());
        if (!text || (*text != "true" && *text != "false"))
            continue;
        flag->SetValue(*text == "true");
        NSetupDamage::AddKept(file, flag->GetName());
    }
}

// Everything that could still call into the parts is ended before the first of them goes: the
// update thread, the assembly's watching, the daemon's telling and the lane. Changing this order
// would let one of them reach a destroyed part.
NMachineParts::~NMachineParts()
{
    PrepareForShutdown();
    // PrepareForShutdown merely signals; this waits until Execute has returned.
    WaitForEnd();
    // What the assembly has watching the parts goes first.
    if (mAssembly)
        mAssembly->PartsLeaving(*this);
    // Nothing the daemon's readings set off runs while the parts go.
    mDaemonWatch->StopTelling();
    // A stop handed over before runs still; then the lane ends.
    EndStopLane();
    // Taken from the back, so parts go in the reverse order of their making: the tester before the
    // parts it points to, the spindle and the probe before the motion system, and that before its
    // axes. Clearing the vector would not promise this order.
    while (!mParts.empty())
        mParts.pop_back();
    // The link and the assembly outlive the spindle, which talks to its drive through them.
    mAssemblySpindleLink.reset();
    mAssembly.reset();
    for (NUtils::NParam* param : SetupParams())
        NSetupSystem::Remove(SETUP_ADDRESS, param);
}

// The one list used for registering and for both ways of unregistering. A new setting needs its
// Init in the constructor and its entry here; without the entry it is neither loaded nor removed.
std::vector<NUtils::NParam*> NMachineParts::SetupParams()
{
    return {&mSimulationMode, &mSimulatedHardware, &mOperatorDoorRev, &mLensClampRev, &mSpindleRev, &mProbeRev,
            &mMisterRev,      &mVacuumRev,       &mSafetyRev,    &mDrillRevision, &mForceTechnosoftReset,
            &mMqttAddr,       &mSerialNumber,    &mSoftwareVersion, &mPictureStreamPort};
}

// Signals the end without waiting for it, so it may be called well ahead of the destructor, and
// more than once.
void NMachineParts::PrepareForShutdown()
{
    {
        // The flag is set under the lock the sleeper checks it with. Set without it, the change
        // could fall between the sleeper's check and its wait, and the wake-up would be lost until
        // the sleep ran out.
        std::lock_guard<std::mutex> lock(mExitLock);
        mExit = true;
    }
    mExitWake.notify_all();
}

// Sets the mode and the revisions of the door, the clamp and the spindle. The other revisions, and
// the simulated hardware flag, keep what the setup gave them.
void NMachineParts::ConfigureForSimulation()
{
    mSimulationMode.SetValue(true);
    mOperatorDoorRev.SetValue("A");
    mLensClampRev.SetValue("A");
    mSpindleRev.SetValue("A");
}

// Writes the default into the setting itself, so NONE does not leave a part out: the part is built
// in its default revision, and the setting reads so from then on.
void NMachineParts::VerifyDefaultRevision(const std::string& defaultRevision, NUtils::NStringParam& revision)
{
    if (revision.GetValue() == "NONE")
        revision.SetValue(defaultRevision);
}

// The list takes ownership. A null, which stands for a revision nothing matched, is dropped, so
// the list has no empty places and the loops over it need no check.
void NMachineParts::AddPartIfCreated(NPart* part)
{
    if (part)
        mParts.emplace_back(part);
}

// An NWException at any step skips the steps after it, including the links, the assembly's notice
// and the start of the profile thread. Exceptions of other types pass on to the constructor.
void NMachineParts::CreateParts()
{
    std::printf("CreateParts \n");
    try {
        // Has to come before the parts are made, since their factories compare the revision text.
        for (NUtils::NStringParam* revision : {&mOperatorDoorRev, &mLensClampRev, &mSpindleRev, &mProbeRev,
                                               &mMisterRev, &mVacuumRev, &mSafetyRev, &mDrillRevision})
            VerifyDefaultRevision("A", *revision);
        CreatePartsInOrder();
        LinkParts();
        // The start-up log names the variant every part runs on.
        for (const auto& part : mParts) {
            const std::string line = "Part " + part->GetUID() + ": revision " + part->GetRevision() +
                                     (part->IsInSimulation() ? " (simulated)" : " (hardware)");
            std::printf("%s\n", line.c_str());
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "%s", line.c_str());
        }
        // The hardware learns the mode, and the assembly sees the finished parts, before the
        // profile thread starts working.
        if (mHardware)
            mHardware->SetSimulationMode(InSimulation());
        if (mAssembly)
            mAssembly->PartsBuilt(*this, mHardware);
        if (mHardware)
            mHardware->StartMotionProfileThread();
    } catch (const NWException& e) {
        // The parts made so far stay; the later ones are missing.
        e.DebugPrint();
    }
}

// For most parts the simulated variant is tried first and the hardware one when that returns null;
// if neither matches, the part is missing and its getter raises an error. The order serves the
// dependencies: the door needs the safety circuit's 24 V and the clamp, the clamp needs the Z
// axis's flag, and the spindle, the probe and the drill need the motion system. It is also the
// order in which parts are updated and stopped.
void NMachineParts::CreatePartsInOrder()
{
    const bool sim = InSimulation();

    NSafety* safety = NSafety_Simulated::CreateIfRevMatch(sim, mSafetyRev.GetValue(), &mSimulator);
    if (!safety)
        if (NSafety_RevA* hardware = NSafety_RevA::CreateIfRevMatch(sim, mSafetyRev.GetValue(), &mSimulator)) {
            // Handed to the hardware variant alone; the simulated one has no daemon readings to
            // follow. The clamp, the door, the mister, the vacuum and the drill are treated alike
            // below.
            hardware->SetDaemonWatch(mDaemonWatch.get());
            safety = hardware;
        }
    AddPartIfCreated(safety);

    // The axes have no revision of their own: "A".
    NAxisPart* axes[3] = {nullptr, nullptr, nullptr};
    // An axis and its board go by different letters: the X axis runs on board Y, the Z axis on
    // board X, and C on C. The drives' group YXC therefore names the boards of X, Z and C in that
    // order. The array index follows the same order, so axes[1] is the Z axis.
    const std::pair<unsigned char, const char*> axisBoards[3] = {{'X', "Y"}, {'Z', "X"}, {'C', "C"}};
    for (int i = 0; i < 3; ++i) {
        // Null without hardware, and the factories are called all the same.
        NTechnosoftBoard* board = mHardware ? mHardware->GetBoard(axisBoards[i].second) : nullptr;
        axes[i] = NAxisPart_Simulated::CreateIfRevMatch(sim, "A", board, &mSimulator, axisBoards[i].first);
        if (!axes[i])
            axes[i] = NAxisPart_RevA::CreateIfRevMatch(sim, "A", board, axisBoards[i].first);
        AddPartIfCreated(axes[i]);
    }
    // Made before the clamp, which gets a pointer to it. Without a Z axis the clamp is given null.
    if (axes[1])
        mZAxisClampFlag = std::make_unique<NZAxisClampFlag>(axes[1]);

    NLensClamp* clamp =
        NLensClamp_Simulated::CreateIfRevMatch(sim, mLensClampRev.GetValue(), &mSimulator, mZAxisClampFlag.get());
    if (!clamp)
        if (NLensClamp_RevA* hardware =
                NLensClamp_RevA::CreateIfRevMatch(sim, mLensClampRev.GetValue(), mZAxisClampFlag.get())) {
            hardware->SetDaemonWatch(mDaemonWatch.get());
            clamp = hardware;
        }
    AddPartIfCreated(clamp);

    // Points into the safety part, which precedes the door in the list and therefore outlives it.
    // Null when no safety variant matched.
    NUtils::NUIBoolParam* power24v = safety ? &safety->m24vOk : nullptr;
    NOperatorDoor* door = NOperatorDoor_Simulated::CreateIfRevMatch(sim, mOperatorDoorRev.GetValue(), power24v,
                                                                    clamp, &mSimulator);
    if (!door)
        if (NOperatorDoor_RevA* hardware =
                NOperatorDoor_RevA::CreateIfRevMatch(sim, mOperatorDoorRev.GetValue(), power24v, clamp)) {
            hardware->SetDaemonWatch(mDaemonWatch.get());
            // The door's switch is read through the safety part, so the connection is made just
            // when there is one.
            if (safety)
                hardware->ConnectDoorSwitch(&safety->mDoorSwitch);
            door = hardware;
        }
    AddPartIfCreated(door);

    // The motion system and the XZC axes move the three axes together; the
    // main spindle and the probe move the lens through them, so without the
    // three axes there is neither.
    if (axes[0] && axes[1] && axes[2]) {
        NTechnosoftMotionSystem* drives = mHardware ? mHardware->GetMotionSystem() : nullptr;
        NTechnosoftGroup* group = drives ? drives->GetGroup("YXC") : nullptr;
        // The axes are passed as X, Z, C, matching the group's YXC. The motion system keeps
        // working on parts the list owns, so all three axes have to be in the list before it.
        auto* motion = new NMotionSystem(group, drives ? drives->GetMultiAxisMotionProfile() : nullptr, axes[0],
                                         axes[1], axes[2], false);
        AddPartIfCreated(motion);
        AddPartIfCreated(new NXzcAxes("A", motion, group));

        // The spindle and the drill each get the same motion system and group, so they move the
        // same three axes.
        NSpindle* spindle = NSpindle_Simulated::CreateIfRevMatch(sim, mSpindleRev.GetValue(), &mSimulator, motion,
                                                                 group, &mSpindleSelector);
        if (!spindle) {
            std::string port = mHardware ? mHardware->GetSpindleComPort() : std::string();
            // Over simulated hardware the spindle's drive is the assembly's;
            // the part talks to it as to the real drive, over a link of this
            // machine's own.
            if (mAssembly && mSpindleRev.GetValue() == NSpindle_RevA::kRevision) {
                // The assembly is told the configured port and answers with the one to open in its
                // place.
                port = mAssembly->SerialDevice("SPINDLE", port);
                // Exists just in this case; otherwise the spindle is given a null link below. It
                // is a member so that it lives as long as the spindle does.
                mAssemblySpindleLink = std::make_unique<AMC_Controller_Instance>();
            }
            spindle = NSpindle_RevA::CreateIfRevMatch(sim, mSpindleRev.GetValue(), port, motion, group,
                                                      &mSpindleSelector, mAssemblySpindleLink.get());
        }
        AddPartIfCreated(spindle);

        // False without hardware, whose setup is what asks for the high resolution.
        const bool highResolution = mHardware && mHardware->UseHighResProbe();
        NProbe* probe = NProbe_Simulated::CreateIfRevMatch(sim, mProbeRev.GetValue(), &mSimulator, motion, group,
                                                           drives, highResolution);
        if (!probe)
            probe = NProbe_RevA::CreateIfRevMatch(sim, mProbeRev.GetValue(), motion, group, drives, highResolution);
        AddPartIfCreated(probe);
    }

    NMister* mister = NMister_Simulated::CreateIfRevMatch(sim, mMisterRev.GetValue(), &mSimulator);
    if (!mister)
        if (NMister_RevA* hardware = NMister_RevA::CreateIfRevMatch(sim, mMisterRev.GetValue(), &mSimulator)) {
            hardware->SetDaemonWatch(mDaemonWatch.get());
            mister = hardware;
        }
    AddPartIfCreated(mister);

    NVacuum* vacuum = NVacuum_Simulated::CreateIfRevMatch(sim, mVacuumRev.GetValue(), &mSimulator);
    if (!vacuum)
        if (NVacuum_RevA* hardware = NVacuum_RevA::CreateIfRevMatch(sim, mVacuumRev.GetValue(), &mSimulator)) {
            hardware->SetDaemonWatch(mDaemonWatch.get());
            vacuum = hardware;
        }
    AddPartIfCreated(vacuum);

    // The drill moves the lens through the motion system like the spindle.
    if (NMotionSystem* motion = GetMotionSystem()) {
        // Looked up anew because the earlier group pointer is local to the block above. The drill
        // is still tried when the group is null.
        NTechnosoftGroup* group = mHardware && mHardware->GetMotionSystem() ? mHardware->GetMotionSystem()->GetGroup("YXC")
                                                                            : nullptr;
        NAuxSpindle* drill = NAuxSpindle_Simulated::CreateIfRevMatch(sim, mDrillRevision.GetValue(), &mSimulator,
                                                                     motion, group, mSeparateDrill);
        if (!drill)
            if (NAuxSpindle_RevA* hardware =
                    NAuxSpindle_RevA::CreateIfRevMatch(sim, mDrillRevision.GetValue(), motion, group, mSeparateDrill)) {
                hardware->SetDaemonWatch(mDaemonWatch.get());
                drill = hardware;
            }
        AddPartIfCreated(drill);
    }

    // The barcode reader looks for its scanner at once, also in simulation.
    auto* reader = new NBarcodeReader("A");
    AddPartIfCreated(reader);
    // Called once the list owns the reader, so it is destroyed with the other parts from here on.
    reader->Resume();

    // The tester drives the others; a part it needs that is missing fails
    // only the test that needs it.
    AddPartIfCreated(new NPartTester(dynamic_cast<NOperatorDoor*>(FindPart(NOperatorDoor::UID)),
                                     dynamic_cast<NLensClamp*>(FindPart(NLensClamp::UID)),
                                     dynamic_cast<NSpindle*>(FindPart("SPINDLE")),
                                     dynamic_cast<NProbe*>(FindPart(NProbe::UID)),
                                     dynamic_cast<NXzcAxes*>(FindPart("XZBC AXES")),
                                     dynamic_cast<NMister*>(FindPart(NMister::UID)),
                                     dynamic_cast<NVacuum*>(FindPart(NVacuum::UID))));
}

// Runs after all parts are made, because the links go between parts. A link whose one end is
// missing is left out.
void NMachineParts::LinkParts()
{
    // The probe's coordinate systems turn with the spindle's calibrated C offset.
    auto* spindle = dynamic_cast<NSpindle*>(FindPart("SPINDLE"));
    auto* probe = dynamic_cast<NProbe*>(FindPart(NProbe::UID));
    if (spindle && probe)
        probe->SetSpindleCOffset(&spindle->GetSpindleCoordinateSystem().GetCOffset());
    // The drill turns the lens by the spindle's calibrated C offset; the link
    // is there for the calibration to enable.
    auto* drill = dynamic_cast<NAuxSpindle*>(FindPart(NAuxSpindle::UID));
    if (spindle && drill) {
        NUtils::NUIAngleParam& spindleC = spindle->GetSpindleCoordinateSystem().GetCOffset();
        NUtils::NUIAngleParam& drillC = drill->GetAuxSpindleCoordinateSystem().mCOffset;
        // The value is copied once because the link made next starts disabled; without the copy
        // the drill would turn by its own offset until the link is enabled.
        drillC.SetRadians(spindleC.GetRadians());
        drillC.LinkWith(&spindleC, false);
    }
    // Every part gets the address of the one setting, which outlives them since the destructor
    // empties the list first.
    for (const auto& part : mParts)
        part->SetForceDriveReset(&mForceTechnosoftReset);
}

// Returns null for a missing part, for callers that can do without it, such as a stop on a machine
// without a drill. If two parts shared a UID, the one made first would be found.
NPart* NMachineParts::FindPart(const std::string& uid) const
{
    for (const auto& part : mParts)
        if (part->GetUID() == uid)
            return part.get();
    return nullptr;
}

// The raising counterpart of FindPart, for callers that cannot go on without the part. The key has
// to be one DefineText sets.
NPart* NMachineParts::GetPart(const std::string& uid, const char* errorKey) const
{
    if (NPart* part = FindPart(uid))
        return part;
    throw NWException(this, errorKey);
}

// A missing part raises the error, but a part of another type under the same UID gives null, as
// the cast then fails. The getters below behave the same, except GetMotionSystem.
NOperatorDoor* NMachineParts::GetOperatorDoor() const
{
    return dynamic_cast<NOperatorDoor*>(GetPart(NOperatorDoor::UID, "NO_OPERATOR_DOOR"));
}

NLensClamp* NMachineParts::GetLensClamp() const
{
    return dynamic_cast<NLensClamp*>(GetPart(NLensClamp::UID, "NO_LENS_CLAMP"));
}

NSafety* NMachineParts::GetSafety() const
{
    return dynamic_cast<NSafety*>(GetPart(NSafety::UID, "NO_SAFETY"));
}

NVacuum* NMachineParts::GetVacuum() const
{
    return dynamic_cast<NVacuum*>(GetPart(NVacuum::UID, "NO_VACUUM"));
}

NMister* NMachineParts::GetMister() const
{
    return dynamic_cast<NMister*>(GetPart(NMister::UID, "NO_MISTER"));
}

NAxisPart* NMachineParts::GetAxis_X() const
{
    return dynamic_cast<NAxisPart*>(GetPart("X AXIS", "NO_AXIS_X"));
}

NAxisPart* NMachineParts::GetAxis_Z() const
{
    return dynamic_cast<NAxisPart*>(GetPart("Z AXIS", "NO_AXIS_Z"));
}

NAxisPart* NMachineParts::GetAxis_C() const
{
    return dynamic_cast<NAxisPart*>(GetPart("C AXIS", "NO_AXIS_C"));
}

NXzcAxes* NMachineParts::GetXzcAxes() const
{
    return dynamic_cast<NXzcAxes*>(GetPart("XZBC AXES", "NO_MULTI_AXIS"));
}

// Searches by type and returns null instead of raising. CreatePartsInOrder relies on this, in the
// middle of building the list, to leave out the drill.
NMotionSystem* NMachineParts::GetMotionSystem() const
{
    for (const auto& part : mParts)
        if (auto* motion = dynamic_cast<NMotionSystem*>(part.get()))
            return motion;
    return nullptr;
}

NSpindle* NMachineParts::GetSpindle() const
{
    return dynamic_cast<NSpindle*>(GetPart("SPINDLE", "NO_SPINDLE"));
}

NProbe* NMachineParts::GetProbe() const
{
    return dynamic_cast<NProbe*>(GetPart(NProbe::UID, "NO_PROBE"));
}

NAuxSpindle* NMachineParts::GetAuxSpindle() const
{
    return dynamic_cast<NAuxSpindle*>(GetPart(NAuxSpindle::UID, "NO_AUX_SPINDLE"));
}

NPartTester* NMachineParts::GetPartTester() const
{
    return dynamic_cast<NPartTester*>(GetPart(NPartTester::UID, "NO_PART_TESTER"));
}

NBarcodeReader* NMachineParts::GetBarcodeReader() const
{
    return dynamic_cast<NBarcodeReader*>(GetPart(NBarcodeReader::kUid, "NO_BARCODE_READER"));
}

// The pointers are not owned and hold until this object is destroyed. They come in the order of
// making.
std::vector<NPart*> NMachineParts::GetAllParts() const
{
    std::vector<NPart*> parts;
    parts.reserve(mParts.size());
    for (const auto& part : mParts)
        parts.push_back(part.get());
    return parts;
}

// ---------------------------------------------------------------- update thread

void NMachineParts::AllowIoUpdates()
{
    // Opens the gate Execute waits at. The thread looks every 100 ms, so updates begin up to that
    // much later.
    mIoUpdatesAllowed = true;
}

bool NMachineParts::IsMotionProfileRunning() const
{
    // A source set from outside replaces the drives' answer altogether; it is not combined with
    // it.
    if (mProfileRunning)
        return mProfileRunning();
    NTechnosoftMotionSystem* drives = mHardware ? mHardware->GetMotionSystem() : nullptr;
    return drives && drives->GetMultiAxisMotionProfile() && drives->GetMultiAxisMotionProfile()->IsSendingPoints();
}

// Sets the clock the update loop schedules by. It is stored without a lock and read by the update
// thread, so it belongs before that thread is started; the same goes for the profile source below.
void NMachineParts::SetTickSource(std::function<uint64_t()> tick)
{
    mTick = std::move(tick);
}

void NMachineParts::SetProfileRunningSource(std::function<bool()> running)
{
    mProfileRunning = std::move(running);
}

uint64_t NMachineParts::Tick() const
{
    return mTick ? mTick() : NThread::GetTickMs();
}

// A sleep that the shutdown cuts short. With the exit flag already set it returns at once, so a
// loop built on it ends without a last full wait.
void NMachineParts::SleepUnlessExit(unsigned ms)
{
    std::unique_lock<std::mutex> lock(mExitLock);
    mExitWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mExit.load(); });
}

// Spreads one sweep over the parts, as each interval serves one part. Were the sweep 1000 ms with
// 15 parts, the interval would be 66 ms, the fraction being dropped. More parts than milliseconds
// would give 0, and every pass would then serve a part.
uint64_t NMachineParts::GetSlowInterval(bool profileRunning) const
{
    const uint64_t sweep = profileRunning ? SWEEP_WITH_PROFILE_MS : SWEEP_MS;
    return mParts.empty() ? sweep : sweep / mParts.size();
}

// Keeps the updates going until shutdown: an exception out of UpdateIO is printed, and after 5
// seconds everything is begun again, the drives' communication included.
void NMachineParts::Execute()
{
    // The exit flag is not cleared here: a shutdown asked for before the
    // thread got going must still end it.
    while (!mExit) {
        try {
            // The channel to the drives is opened per thread, so this thread has to open its own
            // before UpdateIO talks to them.
            if (!InSimulation() && mHardware && mHardware->GetMotionSystem())
                mHardware->GetMotionSystem()->InitCommunication();
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Waiting for cycle to init. Technosoft.");
            while (!mIoUpdatesAllowed && !mExit)
                SleepUnlessExit(100);
            if (mExit)
                break;
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Update Thread started.");
            UpdateIO();
        } catch (const NWException& e) {
            std::printf("Machine Event listener not working because:\n%s\n", e.ToString().c_str());
        } catch (...) {
            std::printf("Machine Event listener not working\n");
        }
        // UpdateIO returns normally just on exit, so with the flag still clear an exception
        // brought the thread here.
        if (!mExit) {
            std::printf("Waiting 5 secs before retrying....\n");
            SleepUnlessExit(5000);
        }
    }
    mExit = true;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Update Thread ended.");
}

void NMachineParts::UpdateIO()
{
    UpdateLoopState state;
    // Both updates are due at once, so the first pass already runs a fast round and one slow
    // update.
    state.nextFast = state.nextSlow = Tick();
    while (!mExit) {
        UpdatePass(state);
        SleepUnlessExit(LOOP_PERIOD_MS);
    }
}

// One pass: the drives' event messages, then the fast updates of all parts if they are due, then
// the slow update of a single part if that is due.
void NMachineParts::UpdatePass(UpdateLoopState& state)
{
    if (mParts.empty())
        return;
    // Read once, so that the fast updates, the interval and the slow update of one pass agree even
    // if the profile ends meanwhile.
    const bool running = IsMotionProfileRunning();
    if (mHardware && mHardware->GetMotionSystem())
        mHardware->GetMotionSystem()->ProcessEventMessages();
    uint64_t now = Tick();

    if (now >= state.nextFast) {
        // Counted from now and not from the last due time, so a late pass is not followed by a
        // burst of rounds catching up.
        state.nextFast = now + FAST_PERIOD_MS;
        for (const auto& part : mParts) {
            // Caught part by part, so that one failing part does not cost the ones after it their
            // update. An exception of another type leaves the pass and ends in Execute's retry.
            try {
                part->FastUpdate(running);
            } catch (const NWException& e) {
                NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                          "Failed to perform a fast update on part %s with error:\n%s", part->GetUID().c_str(),
                          e.ToString().c_str());
            }
        }
        // The fast updates took time, and the slow schedule must count from after them.
        now = Tick();
    }

    const uint64_t interval = GetSlowInterval(running);
    // The second condition catches a due time further off than one present interval, as when the
    // interval has just become shorter. With the due time at 1300, now 1050 and a new interval of
    // 100, 1150 lies before 1300, so the update runs at once and the new pace holds.
    if (now >= state.nextSlow || now + interval < state.nextSlow) {
        state.nextSlow = now + interval;
        if (state.next >= mParts.size())
            state.next = 0;
        NPart& part = *mParts[state.next];
        // Stays true when the update throws, so a failing part is followed by the normal wait and
        // not by an immediate next turn.
        bool complete = true;
        try {
            complete = part.SlowUpdate(running);
        } catch (const NWException& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                      "Failed to perform a slow update on part %s with error:\n%s", part.GetUID().c_str(),
                      e.ToString().c_str());
        }
        const uint64_t end = Tick();
        const uint64_t allowed = part.GetUID() == "SPINDLE" ? LATE_SPINDLE_MS : LATE_MS;
        // The due time is already the next one, so an update may take the interval plus the
        // allowance. Started at 1000 with an interval of 60 and an allowance of 40, an update
        // ending at 1100 is not logged, while one ending at 1101 is, as 41 ms over.
        if (end > state.nextSlow + allowed) {
            const std::string what = "SlowUpdate of " + part.GetUID() + " Took Longer than Update Interval ";
            NLog::Log(&mLogSrc, NLog::LOG_BLOCKLESS, NLog::LEVEL_SWD2, "%s by (%d ms) (%d ms)", what.c_str(),
                      static_cast<int>(end - state.nextSlow), static_cast<int>(interval));
        }
        // Makes the next part due on the next pass. The turn moves on all the same, so the part
        // that was not complete continues when the sweep comes round to it again.
        if (!complete)
            state.nextSlow = now;
        state.next = (state.next + 1) % mParts.size();
    }
}

// ---------------------------------------------------------------- stops and errors

void NMachineParts::SetOverrideMode(bool override)
{
    for (const auto& part : mParts)
        part->SetOverride(override);
}

// Stops the parts in the order of the list, on the calling thread, and returns true when all that
// were asked have stopped. After a failure the state stays STOPPING. The failures argument, if
// given, is filled either way and has no children after a success.
bool NMachineParts::Stop(const NWException* reason, bool keepDoorAndClamp, NWException* failures)
{
    // One stop at a time, and never a clear in the middle of one.
    std::lock_guard<std::recursive_mutex> lock(mStopLock);
    const InStop inStop;
    mMachineState = STOPPING;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Stop requested");
    // The caller may be a thread that has not talked to the drives yet.
    ReachDrivesFromThisThread();
    // Starts as a bare heading; the number of children added to it decides between success and
    // failure.
    NWException failed(this, "MACHINE_ERROR");
    for (const auto& part : mParts) {
        const std::string uid = part->GetUID();
        if (keepDoorAndClamp && (uid == NOperatorDoor::UID || uid == NLensClamp::UID))
            continue;
        // Each part has its own try, since the remaining parts must be stopped even when one
        // refuses.
        try {
            part->Stop(reason);
        } catch (const NWException& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Failed to stop part %s with error:\n%s",
                      uid.c_str(), e.ToString().c_str());
            failed.AddChildException(e);
        } catch (const std::exception& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Failed to stop part %s: %s", uid.c_str(),
                      e.what());
            failed.AddChildException(NWException(e));
        }
    }
    if (failures)
        *failures = failed;
    if (failed.GetNumberOfErrorStacked() > 0) {
        // Not every part stopped: the machine is not reported stopped.
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Stop failed:\n%s", failed.ToString().c_str());
        return false;
    }
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Stop completed");
    mMachineState = STOPPED;
    return true;
}

// The full stop, door and clamp included, with a back-off of the spindle first if a profile is
// running. The lock is held over both steps, so no clear gets between them; being recursive, it
// lets Stop take it again.
bool NMachineParts::StopFromThread(const NWException* reason)
{
    // The stop runs on the caller's thread: the profile and the spindle stop
    // at once, whatever the scheduler is busy with. Stops from several
    // threads (the operator's, the cycle's, an error's) follow one another.
    std::lock_guard<std::recursive_mutex> lock(mStopLock);
    const InStop inStop;

    // A probing profile needs no back-off: the probe arms its fall-off watch
    // when it hands one over; nor does the drill's, which is engaged on the
    // lens. A machine without a drill is stopped all the same.
    auto* drill = dynamic_cast<NAuxSpindle*>(FindPart(NAuxSpindle::UID));
    // A missing drill counts as not engaged, and a missing probe as not probing.
    const bool drillEngaged = drill && drill->mIsEngaged.GetValue();
    auto* probe = dynamic_cast<NProbe*>(FindPart(NProbe::UID));
    const bool probing = probe && probe->mFallOffWatch.load();
    // Worked out before anything is stopped, as the stop itself ends the profile. A running
    // profile with the drill free and no fall-off watch gives true; any one of the three being
    // otherwise gives false.
    const bool backOff = !drillEngaged && IsMotionProfileRunning() && !probing;
    // From here on a part error seen meanwhile asks for no second stop.
    mMachineState = STOPPING;
    ReachDrivesFromThisThread();
    if (backOff) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_DBG,
                  "Handling stop request while running profile, backing off spindle after stopping profile");
        // A failed back-off is logged and the stop goes on, because stopping the parts matters
        // more than the retreat.
        try {
            BackOffSpindle();
        } catch (const std::exception& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2,
                      "Error backing off, issuing rest of stop request: %s", e.what());
        }
    }
    NWException failures;
    if (!Stop(reason, false, &failures)) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Failed to stop machine with error:\n%s",
                  failures.ToString().c_str());
        return false;
    }
    return true;
}

// True on the daemon watch's teller and on the profile worker. Without drives just the teller is
// checked.
bool NMachineParts::IsNotificationThread() const
{
    if (mDaemonWatch->IsTellerThread())
        return true;
    NTechnosoftMotionSystem* drives = mHardware ? mHardware->GetMotionSystem() : nullptr;
    NTechnosoftMultiAxisMotionProfile* profile = drives ? drives->GetMultiAxisMotionProfile() : nullptr;
    return profile && profile->IsWorkerThread();
}

// The stop that keeps the door and the clamp goes straight to Stop, without a back-off. Results
// are not passed on; a failure shows in the log and in the machine state.
void NMachineParts::RunStop(const NWException* reason, bool keepDoorAndClamp)
{
    if (keepDoorAndClamp)
        Stop(reason, true);
    else
        StopFromThread(reason);
}

// On an ordinary thread the stop is over when this returns; on a notification thread it may not
// have begun. Callers that need it done have to wait with WaitHandedStops.
void NMachineParts::RequestStop(const NWException* reason, bool keepDoorAndClamp)
{
    if (IsNotificationThread())
        HandStop(reason, keepDoorAndClamp);
    else
        RunStop(reason, keepDoorAndClamp);
}

void NMachineParts::HandStop(const NWException* reason, bool keepDoorAndClamp)
{
    // A stop asked for by the lane's own running stop is carried out in place, which the recursive
    // stop lock allows.
    if (IsStopLaneThread()) {
        RunStop(reason, keepDoorAndClamp);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mLaneLock);
        // After the end is signalled nothing new is taken, since the lane may already have left
        // its loop.
        if (mLaneEnd) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Stop not handed over: the machine shuts down");
            return;
        }
        // One slot is enough, as stops merge. A waiting stop that keeps the door and the clamp
        // becomes a full one when a full one is asked for, and takes its reason if it has one. A
        // waiting full stop stays as it is, with its first reason.
        if (mHandedStop) {
            // The stop waiting covers this one, or is widened to it.
            if (mHandedStop->keepDoorAndClamp && !keepDoorAndClamp) {
                mHandedStop->keepDoorAndClamp = false;
                if (reason)
                    mHandedStop->reason = *reason;
            }
            return;
        }
        // The reason is copied, because the caller's object may be gone by the time the lane runs.
        HandedStop handed;
        if (reason)
            handed.reason = *reason;
        handed.keepDoorAndClamp = keepDoorAndClamp;
        mHandedStop = std::move(handed);
    }
    // All are woken because the lane and the threads in WaitHandedStops share this condition;
    // waking one could pick a thread that has nothing to do.
    mLaneWake.notify_all();
}

// Returns when the slot is empty and the lane idle, so a stop handed over meanwhile is waited for
// too. The lane itself returns at once, as it would be waiting for its own stop to finish. The
// caller must not hold the stop lock, which the lane needs to get done.
void NMachineParts::WaitHandedStops()
{
    if (IsStopLaneThread())
        return;
    std::unique_lock<std::mutex> lock(mLaneLock);
    mLaneWake.wait(lock, [this] { return !mHandedStop && !mLaneBusy; });
}

void NMachineParts::StopLaneLoop()
{
    mStopLaneId = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mLaneLock);
    for (;;) {
        mLaneWake.wait(lock, [this] { return mLaneEnd || mHandedStop.has_value(); });
        // The slot is looked at before the end flag, so a stop waiting at shutdown is still
        // carried out and the loop ends on the next round.
        if (!mHandedStop)
            return;
        const HandedStop handed = std::move(*mHandedStop);
        mHandedStop.reset();
        // Set under the same lock that empties the slot. A gap between the two would let
        // WaitHandedStops return before the stop has run.
        mLaneBusy = true;
        // Released for the stop, so that threads can hand over the next one without waiting for
        // this one to finish.
        lock.unlock();
        // An exception leaving a thread's function would end the whole program, so everything is
        // caught and logged here.
        try {
            RunStop(handed.reason ? &*handed.reason : nullptr, handed.keepDoorAndClamp);
        } catch (const std::exception& e) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Handed stop failed: %s", e.what());
        } catch (...) {
            NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Handed stop failed");
        }
        lock.lock();
        mLaneBusy = false;
        mLaneWake.notify_all();
    }
}

// Lets a waiting stop finish, then joins the lane. A second call finds nothing to join.
void NMachineParts::EndStopLane()
{
    {
        std::lock_guard<std::mutex> lock(mLaneLock);
        mLaneEnd = true;
    }
    mLaneWake.notify_all();
    // A thread cannot join itself, so a call from the lane just leaves the end signalled.
    if (mStopLane.joinable() && !IsStopLaneThread())
        mStopLane.join();
}

// Failures are logged and not raised: the stop goes on, as parts that need no channel can still be
// stopped.
void NMachineParts::ReachDrivesFromThisThread()
{
    if (InSimulation() || !mHardware || !mHardware->GetMotionSystem())
        return;
    try {
        // Once per thread: later calls find the channel open.
        mHardware->GetMotionSystem()->InitCommunication();
    } catch (const NWException& e) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "No channel to the drives for the stop:\n%s",
                  e.ToString().c_str());
    } catch (const std::exception& e) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "No channel to the drives for the stop: %s",
                  e.what());
    }
}

// Ends the running profile first, then drives the X axis away from where it is. Missing axes or a
// missing command shorten the sequence without an error.
void NMachineParts::BackOffSpindle()
{
    auto* xzc = dynamic_cast<NXzcAxes*>(FindPart("XZBC AXES"));
    if (xzc && xzc->GetMotionSystem()->mStartProfileCommand)
        xzc->GetMotionSystem()->mStartProfileCommand->Stop(nullptr);
    auto* x = dynamic_cast<NAxisPart*>(FindPart("X AXIS"));
    if (!x) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "No X axis to back the spindle off with");
        return;
    }
    // The hardware axis asks its drive where it is; the simulated one knows.
    if (auto* hardware = dynamic_cast<NAxisPart_RevA*>(x); hardware && hardware->GetBoard())
        x->GetActualPosition().SetValue(hardware->GetBoard()->GetAxis().GetActualPosition());
    // Measured from the position refreshed just above, so a stale reading would shift the retreat.
    // At 31.5 the target becomes 33.5. It has to be set before the move command is started.
    x->GetTargetPosition().SetValue(x->GetActualPosition().GetValue() + 2.0);
    if (NPartCommand* move = x->GetMoveToCommand())
        move->Do(true);
}

// Lifts the stop from every part, waiting first for stops on their way.
void NMachineParts::ClearStopRequest()
{
    // A stop handed to the lane before is carried out first: a clear never
    // overtakes it. Not from inside a stop, which the lane would wait for.
    if (tInStop == 0)
        WaitHandedStops();
    // Taken after the wait: the lane needs this lock to carry out its stop, so waiting while
    // holding it would block both threads for good.
    std::lock_guard<std::recursive_mutex> lock(mStopLock);
    const InStop inStop;
    for (const auto& part : mParts)
        part->ClearStopRequest();
    mMachineState = RUNNING;
}

bool NMachineParts::IsMachineOnError() const
{
    for (const auto& part : mParts)
        if (part->HasError())
            return true;
    return false;
}

// Adds the observer to the parts that exist now, so it is called after they are built.
// StopWatchingErrors has to follow before the observer is destroyed, or the flags would be left
// pointing at it.
void NMachineParts::StartWatchingErrors(NUtils::NObserver* observer)
{
    for (const auto& part : mParts)
        part->GetErrorFlag().AddObserver(observer);
}

void NMachineParts::StopWatchingErrors(NUtils::NObserver* observer)
{
    for (const auto& part : mParts)
        part->GetErrorFlag().RemoveObserver(observer);
}

// Collects the present errors as children of one heading. Without any error the result is the
// heading alone, so callers have to look at the children, not at whether they got an exception
// object.
NWException NMachineParts::GetErrors() const
{
    NWException errors(this, "MACHINE_ERROR");
    for (const auto& part : mParts)
        if (part->HasError())
            errors.AddChildException(part->GetError());
    return errors;
}

void NMachineParts::DisableErrorCheck()
{
    for (const auto& part : mParts)
        part->SetErrorCheckEnabled(false);
}

void NMachineParts::EnableErrorCheck()
{
    for (const auto& part : mParts)
        part->SetErrorCheckEnabled(true);
}

// Hands the same line to every part by pointer; its owner has to keep it alive while the parts use
// it.
void NMachineParts::ConnectPowerLine(NUtils::NBoolParam* powerLine)
{
    for (const auto& part : mParts)
        part->ConnectPowerLine(powerLine);
}

// The machine has no reboot flag of its own: it is kept on every part, and one marked part is
// enough for DoesMachineNeedToReboot. With an empty parts list nothing is recorded.
void NMachineParts::SetMachineNeedToReboot()
{
    for (const auto& part : mParts)
        part->SetNeedsReboot(true);
}

bool NMachineParts::DoesMachineNeedToReboot() const
{
    for (const auto& part : mParts)
        if (part->NeedsReboot())
            return true;
    return false;
}

// Changes the setting and not the parts: the drill already built stays in the list, because the
// revision is read when the parts are made.
void NMachineParts::SetAuxSpindleInstalled(bool installed)
{
    mDrillRevision.SetValue(installed ? "A" : "SimulationMode");
}
