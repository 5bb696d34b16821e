/*
 * Builds the whole machine in one constructor, takes it apart again in one fixed order, and
 * otherwise hands calls on to the parts container. Start-up runs from the hardware interface and
 * scheduler through the parts and the MQTT link to the event manager, process data, preferences
 * and lens databases, and each step uses objects made by earlier ones. ReleaseInOrder serves both
 * a failed start-up and the destructor. The diagnostic tables hold plain pointers to the parts'
 * commands, so they mean something only while the parts exist.
 */
#include "machine/core/NMachine.h"

#include "data/sync/mqtt/MqttClient.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "machine/axis/NAxisPart.h"
#include "machine/barcode/NBarcodeReader.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NMachineParts.h"
#include "machine/core/NScheduler.h"
#include "machine/counters/NCounters.h"
#include "machine/drill/NAuxSpindle_RevA.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/clamp/NLensClamp_RevA.h"
#include "machine/io/common/NControllerPresence.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/safety/NSafety.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/probe/NProbe.h"
#include "machine/prefs/NEdgerLanguage.h"
#include "machine/prefs/NPreferences.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/tester/NPartTester.h"
#include "nutils/file/NFolder.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/system/NCommandRunner.h"
#include "tooling/NToolAssembly.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

using NUtils::NListItem;
using NUtils::NListParam;
using NUtils::NWException;

namespace {
// What the machine prints on its console while it starts.
void Print(const std::string& text) { std::printf("%s\n", text.c_str()); }
} // namespace

// Errors in loading the process data or filling the selection lists are caught on the way and
// start-up goes on with less. What else is thrown, such as by the claim on the daemon or by making
// the parts, leaves the constructor, and then the destructor does not run: the unwind object does
// its work.
NMachine::NMachine(bool forceSimulation, const NHardwareAssemblyMaker& makeAssembly) : NWLanguage(NMachine_Language().GetClassID())
{
    // An error that leaves the constructor ends the threads and parts in the
    // destructor's order, not in the members' reverse order.
    NRelease unwind{[this] { ReleaseInOrder(); }};

    // With the error code overload a folder that cannot be made does not throw here. Both paths
    // are relative to the working directory.
    std::error_code ec;
    std::filesystem::create_directories("setup", ec);
    NSetupSystem::SetPath("./setup/");

    OverrideSwitch.Init(false, "(none)");
    // The switch is observed before the parts exist, so UpdateObserver has to check mParts before
    // it passes a change on.
    OverrideSwitch.AddObserver(this);
    InactivityStatus.Init(false, "InactivityStatus");
    InactivityTimeout.Init(120, 5, 300, "InactivityTimeout");

    NLog::mMinLogLevel = 7;
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "%s", std::string(40, '-').c_str());

    mLanguage = std::make_unique<NEdgerLanguage>();
    mHardware = std::make_unique<NMachineHardwareInterface>();
    mScheduler = std::make_unique<NScheduler>(mHardware->GetMotionSystem(), false);

    // Asked before the parts are made, because the container takes the answer as a constructor
    // argument.
    mSeparateDrill = CheckDaemonVersion();

    // One controller per daemon: this host's claim and the broker's answer
    // come once machine.xml names the daemon, before anything opens a device
    // (the scheduler's and the parts' channels to the drives, the spindle's
    // port, the scanner) and before this link takes the client id. The
    // scheduler starts then, before the parts are made.
    auto claimTheDaemon = [this](const NMachineParts& parts) {
        // A simulated machine opens no MQTT link further down, so it has no claim to make. If the
        // check throws, the scheduler is not resumed and the error ends the start-up.
        if (!parts.InSimulation())
            NControllerPresence::CheckNoOther(parts.GetMqttAddress());
        mScheduler->Resume();
    };
    // The callback is handed the container as its argument because mParts is assigned only after
    // make_unique returns, and is still null while the container's constructor runs.
    mParts = std::make_unique<NMachineParts>(forceSimulation, mHardware.get(), mScheduler.get(), mSeparateDrill,
                                             makeAssembly, claimTheDaemon);
    if (!forceSimulation && !mParts->InSimulation())
        mParts->Resume();

    if (!mParts->InSimulation()) {
        // The will, the state messages, the connection handler and the data groups are all in
        // place before Start is called, so the link does not come up with a half-filled tree.
        mMqtt = std::make_unique<MqttClient>(mParts->GetMqttAddress(), MQTT_CLIENT_ID, &mKv4, 100);
        mMqtt->SetLastWill(APPLICATION_STATE_TOPIC, "DISCONNECTED");
        mMqtt->SetIsConnectedMessage(APPLICATION_STATE_TOPIC, "CONNECTED");
        mMqtt->SetStopMessage(APPLICATION_STATE_TOPIC, "DISCONNECTED");
        mMqtt->SetHeartbeat(APPLICATION_HEARTBEAT_TOPIC, APPLICATION_HEARTBEAT_MS);
        // The daemon is heard only while the link is up: until it connects,
        // and whenever it is lost, the safety inputs fail safe.
        NIoDaemonWatch& watch = mParts->GetDaemonWatch();
        watch.SetLinkUp(false);
        // The handler keeps a reference into the parts container. This holds because
        // ReleaseInOrder stops the link before it lets the parts go.
        mMqtt->SetConnectionHandler([&watch](bool up) { watch.SetLinkUp(up); });
        // The hardware variants' own data groups; a simulated one has no daemon peer.
        std::vector<NPart*> ioParts;
        // A part this machine has not got comes back as null and is dropped by the check in the
        // loop below, as is a variant that is not a data group.
        for (const char* uid : {NMister::UID, NLensClamp::UID, NOperatorDoor::UID, NVacuum::UID, NSafety::UID})
            ioParts.push_back(mParts->FindPart(uid));
        for (NPart* part : ioParts) {
            auto* group = dynamic_cast<DataGroup*>(part);
            if (part && group && !part->IsInSimulation())
                mLogic.AddGroup(group);
        }
        // The drill: one logic object, or from daemon 1.3 on its slide and
        // its motor apart.
        if (auto* drill = dynamic_cast<NAuxSpindle_RevA*>(mParts->FindPart(NAuxSpindle::UID))) {
            // The drill's variant decides here, not mSeparateDrill directly. Two groups or one go
            // into the tree, never both forms.
            if (drill->IsSeparate()) {
                mLogic.AddGroup(&drill->GetPositionGroup());
                mLogic.AddGroup(&drill->GetSpindleGroup());
            } else {
                mLogic.AddGroup(drill);
            }
        }
        mLogic.AddGroup(&watch.GetApplicationWatchGroup());
        // The tree is now kv4 with logic and the watch beneath it. The parts' groups and the
        // watch's application group hang under logic.
        mKv4.AddGroup(&mLogic);
        mKv4.AddGroup(&watch);
        std::printf("\n\nStart Mqtt Client\n\n \n");
        mMqtt->Start();
        // Done after Start. Any other clamp variant, or no clamp, gives a null cast and is passed
        // over.
        if (auto* clamp = dynamic_cast<NLensClamp_RevA*>(mParts->FindPart(NLensClamp::UID)))
            clamp->ForceUpdate();
    }

    Print("EventManager");
    // Needs the finished parts: its constructor looks up the door and the safety part and observes
    // their values. It also takes the present e-stop and 24 V readings as its starting point, so
    // an e-stop already pressed at that moment does not count as a new press.
    mEventManager = std::make_unique<NMachineEventManager>(mHardware.get(), mParts.get(), mScheduler.get());

    try {
        // A failure is logged and start-up continues. The later steps that read the process data
        // have their own handlers for what they cannot get.
        mProcessData.Load();
    } catch (const NWException& e) {
        e.DebugPrint();
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error loading process data:\n%s",
                  e.ToString().c_str());
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error loading process data:\n%s", e.what());
    }

    Print("NPreferences");
    mPreferences = std::make_unique<NPreferences>();

    Print("Default Tool and Clamp/Chuck");
    FillDefaultGrooveTools();
    FillChuckSelection();
    FillClampSelection();

    Print("add preferences to setup");
    // The lists are filled before the preferences are registered. MarkInstalledClamp comes after,
    // since it goes by the id the clamp list has selected at that point.
    mPreferences->AddToSetupSystem();
    MarkInstalledClamp();

    mPreferencesRoot.Add(mPreferences.get());
    mLensProfileOptions.AddToSetupSystem();
    // Set right after the registration, so an error later in start-up also withdraws it. The guard
    // is declared after the options in the class and is therefore destroyed before them.
    mLensProfileRegistration.mRelease = [] {
        NSetupSystem::RemoveParamGroup(NEdgeProfile::NLensProfileOptions::kFileName);
    };
    mPreferencesRoot.Add(&mLensProfileOptions);

    Print("Tool Store + Material Library");
    NToolStore* toolStore = nullptr;
    NMaterialLibrary* materials = nullptr;
    try {
        // Both or neither: if the tool store loads and the material library throws, the store is
        // set back to null too. The counters then get two null pointers and IsMachineSetupValid
        // gives false.
        toolStore = mProcessData.GetToolStore(false);
        materials = mProcessData.GetMaterialLibrary(false);
        mSetupValid = true;
    } catch (const NWException&) {
        toolStore = nullptr;
        materials = nullptr;
        mSetupValid = false;
    }
    mCounters = std::make_unique<NCounters>(toolStore, materials);

    mDcsOptions.AddToSetupSystem();
    // The same kind of guard as for the lens profile options, but these parameters are taken out
    // one by one. The lambda reads mDcsOptions, so it must run while they still exist.
    mDcsRegistration.mRelease = [this] {
        for (NUtils::NParam* param : mDcsOptions.GetAllParams())
            NSetupSystem::Remove(NDcsOptions::kSetupAddress, param);
    };
    mDcsOptions.SerialNumber.SetValue(mParts->GetSerialNumber()->GetValue());
    mDcsOptions.SerialNumber.LinkWith(mParts->GetSerialNumber(), true);
    mDcsOptions.Add(&mInterpreter);
    mPreferencesRoot.Add(&mDcsOptions);
    mDcsOptions.ConnectedToHost.SetValue(false);

    mFramePreferences.AddToSetupSystem();
    mPreferencesRoot.Add(&mFramePreferences);

    // The selection list comes from the language module, and ReleaseInOrder lets the UI
    // preferences go before it.
    mUIPreferences = std::make_unique<NUIPreferences>(mLanguage->GetSelectionList(), nullptr);
    mPreferencesRoot.Add(mUIPreferences.get());

    Print("Resume DB Threads");
    mFrameDatabase.Resume();
    mDrillDatabase.Resume();
    mChemistrieDatabase.Resume();

    FillDiagnosticTables();
    // Start-up is complete, so the destructor takes over the release. Left set, the function would
    // take the finished machine apart as the constructor returns.
    unwind.mRelease = nullptr;
}

// Preferences, process data, DCS options and the registration guards are not released by the call.
// They go afterwards as members, in reverse order of declaration, so moving a member in the class
// changes this order.
NMachine::~NMachine()
{
    ReleaseInOrder();
}

// Must cope with a machine built only in part: after an early error many of the pointers are still
// null. Hence the checks before the calls, while reset on an empty pointer does nothing.
void NMachine::ReleaseInOrder()
{
    OverrideSwitch.RemoveObserver(this);
    // No more values from the daemon or the simulated parts, then no more
    // events, then no task (a pending one holds a part's command), then no
    // parts.
    if (mMqtt)
        mMqtt->Stop();
    if (mParts) {
        mParts->GetSimulator().Stop();
        // Nothing the daemon's readings set off runs while the events and
        // the parts go.
        mParts->GetDaemonWatch().StopTelling();
    }
    // Its destructor takes its observers off the door, safety, spindle and axis values and calls
    // the parts container, so the parts must still be there.
    mEventManager.reset();
    mScheduler.reset();
    mParts.reset();
    mMqtt.reset();
    mCounters.reset();
    // The scheduler was built on this object's motion system, and the parts and the event manager
    // were given pointers to it, so it goes after all three.
    mHardware.reset();
    mUIPreferences.reset();
    mLanguage.reset();
    // The databases' threads end while each database is whole: a thread
    // still starting would call into a database its destructor has begun
    // to take apart.
    for (NDcsDatabase* database :
         std::initializer_list<NDcsDatabase*>{&mFrameDatabase, &mDrillDatabase, &mChemistrieDatabase}) {
        // After an early error the databases were never resumed. Such a suspended thread is told
        // to stop but not waited for, as it may never run to its end.
        database->Stop();
        if (!database->IsSuspended())
            database->WaitFor();
    }
}

// ---------------------------------------------------------------- start-up steps

bool NMachine::CheckDaemonVersion()
{
    // The answer is true only when an installed version is found and is at least 1.3: 1.3 gives
    // true, while 1.2 or no installed package gives false. Only a negative exit code counts as a
    // failed run here; with any other code the output is still read.
    const NUtils::NCommandResult result =
        NUtils::NCommandRunner::Instance().Run({"apt", "list", "-a", DAEMON_PACKAGE});
    if (result.mExitCode < 0)
        return false;
    // Read up to the end, or up to a byte 0xFF.
    std::string output = result.mOutput;
    // The 0xFF byte itself is cut off too: found at index 40, it leaves the 40 bytes before it.
    const size_t stop = output.find('\xFF');
    if (stop != std::string::npos)
        output.resize(stop);
    std::printf("Command returned \n%s\n", output.c_str());

    const std::optional<std::string> version = NPackageVersion::InstalledVersionIn(output);
    if (!version)
        return false;
    std::printf("PLC Version = %s\n", version->c_str());
    if (NPackageVersion::IsAtLeast(*version, SEPARATE_DRILL_VERSION)) {
        Print("Use Seperate drill functions");
        return true;
    }
    Print("Use Combined drill functions");
    return false;
}

// Offers each tool that can groove the material with id 1. The NONE entry goes in before anything
// can fail, so the list has an entry even without process data, and tools added before an error
// stay in it.
void NMachine::FillDefaultGrooveTools()
{
    NListParam& list = mPreferences->DefaultGrooveTool;
    list.AddItem(std::make_unique<NListItem>("NONE", "", -1, true, nullptr));
    try {
        NToolStore* store = mProcessData.GetToolStore(false);
        NMaterialLibrary* materials = mProcessData.GetMaterialLibrary(false);
        NMaterial* material = materials->GetMaterialById(1);
        // Thrown to reach the handler below, which logs a missing material like any other failure
        // here.
        if (!material)
            throw NWException("No material 1");
        const std::string materialName = material->GetName();
        for (unsigned a = 0; a < store->GetNumberOfTools(); ++a) {
            NToolAssembly* assembly = store->GetToolAssembly(a);
            for (unsigned t = 0; t < assembly->GetNumberOfTool(); ++t) {
                NTool* tool = assembly->GetTool(t);
                if (!tool->GetProcessData().CanGroove(materialName))
                    continue;
                // The tool writes its entry into a list that lasts for one pass only. The first
                // item is therefore copied, and the copy is handed over to the preference list,
                // which owns it from then on.
                NListParam items;
                tool->GetListOfTool(items);
                NListItem* item = items.GetListItem(0);
                if (!item)
                    continue;
                auto copy = std::make_unique<NListItem>(*item);
                const std::string label = copy->GetLabel();
                if (label.find("Groover") != std::string::npos) {
                    // The label is cut at its first blank, and the blank stays: "Groover 3"
                    // becomes " 3". A label without a blank becomes empty.
                    const size_t blank = label.find(' ');
                    copy->SetLabel(blank == std::string::npos ? std::string() : label.substr(blank));
                }
                list.AddItem(std::move(copy));
            }
        }
    } catch (const std::exception&) {
        NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Error Setting Default Groove Tool");
    }
}

// NONE, with id -1, is the first entry and remains if the chuck store cannot be read. Errors are
// dropped without a log entry.
void NMachine::FillChuckSelection()
{
    NUtils::NUIListParam& list = mPreferences->InstalledChuck;
    list.AddItem(std::make_unique<NListItem>("NONE", "", -1, false, nullptr));
    try {
        NChuckStore* chucks = mProcessData.GetChuckStore(false);
        chucks->GetListOfChuck(list);
        // An id of -1 means the list still stands on NONE. Only then is the installed chuck
        // selected, so a choice already made is kept, and with no installed chuck NONE stays.
        if (list.GetId() == -1)
            if (NChuck* installed = chucks->GetCurrentlyInstalledChuck(true))
                list.GoToID(installed->GetUID(), NListParam::CURRENT_MOVED);
    } catch (const std::exception&) {
    }
}

// Unlike the chuck list this one gets no NONE entry, so after an error it may be empty.
// MarkInstalledClamp then has nothing to go through.
void NMachine::FillClampSelection()
{
    try {
        mProcessData.GetChuckStore(false)->GetListOfClamp(mPreferences->InstalledClamp);
    } catch (const std::exception&) {
    }
}

void NMachine::MarkInstalledClamp()
{
    NUtils::NUIListParam& list = mPreferences->InstalledClamp;
    for (unsigned i = 0; i < list.GetItemCount(); ++i) {
        NListItem* item = list.GetListItem(static_cast<int>(i));
        // The cast is unchecked and relies on this list holding only clamps, which
        // FillClampSelection puts there. An entry with no object behind it is skipped.
        if (item->GetId() == list.GetId() && item->GetItem())
            static_cast<NTopSideClamp*>(item->GetItem())->SetInstalled(true);
    }
}

// A part that is absent, or of another class than the one asked for, gives null and adds nothing.
// The tables therefore differ from machine to machine, and a command not found in the map has no
// special sequence.
void NMachine::FillDiagnosticTables()
{
    if (auto* tester = dynamic_cast<NPartTester*>(mParts->FindPart(NPartTester::UID)))
        if (tester->mCommandRunJob)
            mDiagnosticOverrides[tester->mCommandRunJob] = RUN_TEST_JOB;
    if (auto* drill = dynamic_cast<NAuxSpindle*>(mParts->FindPart(NAuxSpindle::UID))) {
        if (drill->mCommandEngage)
            mDiagnosticOverrides[drill->mCommandEngage] = DRILL_ENGAGE;
        if (drill->mCommandPark)
            mDiagnosticOverrides[drill->mCommandPark] = DRILL_PARK;
    }
    // The ids do not follow the order of the axes here: Z is 6003 and X is 6004. Each axis is
    // therefore paired with its id by name.
    const std::pair<const char*, int> homeRepeats[] = {{"C AXIS", HOME_REPEAT_C}, {"X AXIS", HOME_REPEAT_X},
                                                       {"Z AXIS", HOME_REPEAT_Z}};
    for (const auto& [uid, id] : homeRepeats)
        if (auto* axis = dynamic_cast<NAxisPart*>(mParts->FindPart(uid)))
            if (NPartCommand* command = axis->GetHomeRepeatCommand())
                mDiagnosticOverrides[command] = id;
    if (auto* probe = dynamic_cast<NProbe*>(mParts->FindPart(NProbe::UID)))
        if (probe->mCommandLinearTest)
            mDiagnosticOverrides[probe->mCommandLinearTest] = PROBE_LINEAR_TEST;
    // Null commands are left out here, so readers of the list need not check for them.
    auto add = [this](NPartCommand* command) {
        if (command)
            mDoorFreeCommands.push_back(command);
    };
    // From here on the list of commands allowed while the safety circuit is off is filled. It
    // takes in vacuum, mister, lens clamp, operator door and barcode reader; no axis, spindle or
    // drill command is added.
    if (auto* vacuum = dynamic_cast<NVacuum*>(mParts->FindPart(NVacuum::UID))) {
        add(vacuum->mCommandReset);
        add(vacuum->mCommandTurnOff);
        add(vacuum->mCommandTurnOn);
    }
    if (auto* mister = dynamic_cast<NMister*>(mParts->FindPart(NMister::UID))) {
        add(mister->mCommandReset);
        add(mister->mCommandTurnOff);
        add(mister->mCommandTurnOn);
    }
    if (auto* clamp = dynamic_cast<NLensClamp*>(mParts->FindPart(NLensClamp::UID))) {
        add(clamp->mCommandReset);
        add(clamp->mCommandSoftOpen);
        add(clamp->mCommandSoftClose);
    }
    if (auto* door = dynamic_cast<NOperatorDoor*>(mParts->FindPart(NOperatorDoor::UID))) {
        add(door->mCommandReset);
        add(door->mCommandClose);
        add(door->mCommandOpen);
    }
    if (auto* reader = dynamic_cast<NBarcodeReader*>(mParts->FindPart(NBarcodeReader::kUid)))
        add(reader->GetForceInitCommand());
}

// ---------------------------------------------------------------- getters and state

NOperatorDoor* NMachine::GetOperatorDoor() const { return mParts->GetOperatorDoor(); }
// These getters use mParts without a check, so they may be called only from the time the
// constructor has made the parts until ReleaseInOrder drops them.
NLensClamp* NMachine::GetLensClamp() const { return mParts->GetLensClamp(); }
NSpindle* NMachine::GetSpindle() const { return mParts->GetSpindle(); }
NAuxSpindle* NMachine::GetAuxSpindle() const { return mParts->GetAuxSpindle(); }
NProbe* NMachine::GetProbe() const { return mParts->GetProbe(); }
NAxisPart* NMachine::GetAxis_X() const { return mParts->GetAxis_X(); }
NAxisPart* NMachine::GetAxis_Z() const { return mParts->GetAxis_Z(); }
NAxisPart* NMachine::GetAxis_C() const { return mParts->GetAxis_C(); }
NXzcAxes* NMachine::GetXzcAxes() const { return mParts->GetXzcAxes(); }
NMister* NMachine::GetMister() const { return mParts->GetMister(); }
NVacuum* NMachine::GetVacuum() const { return mParts->GetVacuum(); }
NSafety* NMachine::GetSafety() const { return mParts->GetSafety(); }
NPartTester* NMachine::GetPartTester() const { return mParts->GetPartTester(); }
NBarcodeReader* NMachine::GetBarcodeReader() const { return mParts->GetBarcodeReader(); }
std::vector<NPart*> NMachine::GetParts() const { return mParts->GetAllParts(); }
NUtils::NStringParam* NMachine::GetSerialNumber() const { return mParts->GetSerialNumber(); }

bool NMachine::InSimulation() const { return mParts->InSimulation(); }
bool NMachine::IsExitRequested() const { return NUtils::NApplicationExit::IsRequested(); }
bool NMachine::IsHostSimulated() const
{
    // A motion library that simulates the drives has no real machine behind
    // it, whatever machine.xml says.
    return mParts->OnSimulatedHardware() || NMachineHardwareInterface::AreDrivesSimulated();
}
bool NMachine::IsMachineRunning() const { return mParts->GetMachineState() == NMachineParts::RUNNING; }
bool NMachine::IsMachineStopping() const { return mParts->GetMachineState() == NMachineParts::STOPPING; }
bool NMachine::IsMachineStopped() const { return mParts->GetMachineState() == NMachineParts::STOPPED; }
bool NMachine::IsMachineOnError() const { return mParts->IsMachineOnError(); }

bool NMachine::Stop()
{
    return mParts->StopFromThread(nullptr);
}

// The event manager clears the stop directly on the parts container when the guard closes, so this
// log entry appears only for clears that come through the machine.
void NMachine::ClearStopRequest()
{
    mParts->ClearStopRequest();
    NLog::Log(&mLogSrc, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Stop cleared");
}

void NMachine::UpdateObserver(NUtils::NObservable* source, void*)
{
    // The source is recognised by its address, and the casts turn the switch into the same base
    // pointer that observers are given. Changes from other sources, or before the parts exist, are
    // ignored.
    if (source == static_cast<NUtils::NObservable*>(static_cast<NUtils::NParam*>(&OverrideSwitch)) && mParts)
        mParts->SetOverrideMode(OverrideSwitch.GetValue());
}
