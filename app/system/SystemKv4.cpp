/*
 * Builds the application stage by stage, runs its main loop and takes it down again. The
 * constructor counts the start, then builds machine, tray and cycle; a stage that throws ends in
 * Fail, which sets mExitCode, and the later stages are then skipped. In normal and UL mode
 * CreateUI builds and publishes the pages, resumes the cycle and stays in MainLoop until the
 * application is to end, still inside the constructor. The destructor releases the parts in an
 * order that follows who points at whom, and it has to cope with a start that stopped halfway.
 */
#include "app/system/SystemKv4.h"

#include "app/system/NAppSeams.h"
#include "app/system/NHeartbeat.h"
#include "app/system/NStartupLog.h"
#include "cycle/engine/NEdgerCycle.h"
#include "cycle/engine/NEdgerCycleStatus.h"
#include "cycle/states/NEdgerCycleProcessState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "hmi/connector/UxConnector.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/backup/NSystemOperations.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/io/common/NControllerPresence.h"
#include "machine/prefs/NEdgerLanguage.h"
#include "machine/prefs/NPreferences.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/users/NUserManagement.h"
#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"
#include "sim/hardware/NSimulatedHardware.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
#include "tooling/NToolStore.h"
#include "toolpath/planner/NToolPath.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"
#include "ui/binding/cycle/HmiCycleInterface.h"
#include "ui/pages/home/PageBirdView.h"
#include "ui/pages/home/PageHome.h"
#include "ui/pages/home/PageMaintenance.h"
#include "ui/pages/home/PagePreferences.h"
#include "ui/pages/message/PageCycleMessage.h"
#include "ui/binding/generator/NUxGenerator.h"
#include "ui/pages/home/PageCyclePreferences.h"
#include "ui/pages/process/PageMaterial.h"
#include "ui/pages/process/PageMaterialLibrary.h"
#include "ui/pages/process/PageProcessSettings.h"
#include "ui/pages/process/PageTool.h"
#include "ui/pages/process/PageToolLibrary.h"
#include "ui/pages/production/PageProduction.h"
#include "ui/pages/system/backup/PageBackupRestore.h"
#include "ui/pages/system/update/PageSoftwareUpdate.h"
#include "ui/pages/service/PageCalibration.h"
#include "ui/pages/service/PageCleaning.h"
#include "ui/pages/service/PageCounters.h"
#include "ui/pages/service/PageDiagnostics.h"
#include "ui/pages/service/PagePID.h"
#include "ui/pages/system/PageExit.h"
#include "ui/pages/system/PageLogFiles.h"
#include "ui/pages/system/PageProcess.h"
#include "ui/pages/system/PageSupport.h"
#include "ui/pages/system/PageToolMaterialProcess.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

using Quintrel::Services::UXaaS::UxConnector;

namespace {

// Flushes after the line, so that the last step reached can still be read when the program dies in
// the next one.
void Print(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// The reason the machine gave when it refused to be built, before it was
// built: another controller holds the daemon, or the claim on the daemon
// cannot be taken (setting the settings aside changes neither); none for
// any other failure.
std::optional<std::string> RefusalBeforeTheMachine(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NUtils::NWException& e) {
        const NUtils::NWStringID id = e.GetErrorID().GetID();
        // Class and key must both match: the same key text from another message class is no
        // refusal.
        if (id.GetClassID() == NControllerPresence_Language().GetClassID() &&
            (id.GetKey() == "ANOTHER_CONTROLLER" || id.GetKey() == "CLAIM_FAILED"))
            return std::string(e.GetText().GetUTF8());
    } catch (...) {
    }
    // Other exceptions, and an NWException with a different ID, end here without a text, so the
    // caller leaves the start counted as failed.
    return std::nullopt;
}

// The pages in the order of their first publication, by id.
const char* const kPublishOrder[] = {"home",          "diagnostic", "cyclemessage", "maintenance",     "pid",
                                     "counters",      "backup",     "calibration",  "cleaning",        "logs",
                                     "preferences",   "cyclepreferences",           "toolmaterialprocess",
                                     "tool",          "toollibrary", "material",    "materiallibrary", "production",
                                     "exit",          "birdview",   "support",      "update"};

// The string widgets published once at start-up, in order: (page id, widget).
const std::pair<const char*, const char*> kStartStrings[] = {
    {"cyclemessage", ""}, {"tool", ""},    {"backup", ""},           {"materiallibrary", ""},
    {"toollibrary", ""},  {"cleaning", ""}, {"counters", ""},        {"cyclepreferences", ""},
    {"production", ""},   {"exit", ""},     {"logs", ""},            {"home", "user"},
    {"support", ""},      {"home", "command"}, {"update", ""}};

} // namespace

// A page the assembly built, with the string widgets it publishes once.
struct SystemKv4::PageEntry {
    std::string id;
    std::unique_ptr<UxPage> page;
    // Keyed by the widget names used in kStartStrings. Functions are held rather than values, so
    // that a string is read when PublishAll sends it and not when the page is built.
    std::map<std::string, std::function<std::vector<UxString>()>> startStrings;
};

// Takes the broker settings and the simulated hardware's options from the environment; the
// remaining fields stay as the options type initialises them.
SystemKv4Options SystemKv4Options::Defaults()
{
    SystemKv4Options options;
    options.makeStateMaker = NAppSeams::MakeMachineModeStates;
    options.hmiSettings = Quintrel::Services::Connector::QuintrelServiceSettings::FromEnvironment();
    options.simulatedHardware = NSimulatedHardwareOptions::FromEnvironment();
    return options;
}

// Looks at the first argument alone and compares it exactly, case included. "--ULMode" gives
// UlMode, while "--ulmode", or "--cmd" as the second argument, gives Normal.
SystemKv4::Mode SystemKv4::ParseMode(int argc, char** argv)
{
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return Mode::Normal;
    const std::string first = argv[1];
    if (first == "--cmd")
        return Mode::CommandLine;
    if (first == "--xliff")
        return Mode::Xliff;
    if (first == "--ULMode")
        return Mode::UlMode;
    return Mode::Normal;
}

// Makes a page id from a tool type's name by dropping blanks and commas and lowering the rest:
// "Dry Polish, Fine" becomes "drypolishfine". Names that differ only in case, blanks or commas
// give the same id.
std::string SystemKv4::ProcessSettingsPageName(const std::string& toolTypeName)
{
    std::string name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII text.
    for (char c : toolTypeName)
        if (c != ' ' && c != ',')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

SystemKv4::SystemKv4(int& argc, char** argv) : SystemKv4(argc, argv, SystemKv4Options::Defaults()) {}

SystemKv4::SystemKv4(int& argc, char** argv, SystemKv4Options options) : mOptions(std::move(options))
{
    mExitCode = 0;
    const Mode mode = ParseMode(argc, argv);
    const bool cmdMode = mode == Mode::CommandLine;
    const bool xliffMode = mode == Mode::Xliff;
    const bool ulMode = mode == Mode::UlMode;
    mUlMode = ulMode;

    // Comes before the machine is built, so that a start dying in there has already been counted,
    // and a setup folder that is due to be set aside is swapped before the machine exists.
    CreateStartupLog();
    CreateMachine(false, xliffMode);
    // The order is fixed by what each stage uses: the tray's tool selections need the machine's
    // tool store, and the cycle takes both tray and machine.
    if (mExitCode == 0)
        CreateTray();
    if (mExitCode == 0)
        CreateCycle(ulMode);
    // After a failure the machine, tray or cycle may be null, and the rest of the constructor
    // dereferences them. The object still exists, so its destructor clears up what was built.
    if (mExitCode != 0)
        return;

    // The tray's sizing method and job source are kept with the UI preferences.
    NUIPreferences* uiPreferences = mMachine->GetUIPreferences();
    uiPreferences->Add(&mTray->SizingMethod);
    uiPreferences->Add(&mTray->Source);
    // Tells the destructor that these two parameters have to be withdrawn from the setup system
    // before the tray is deleted.
    mTrayInUiPreferences = true;
    uiPreferences->AddToSetupSystem();

    // This mode has a machine, a tray and a cycle, but no pages and no connector, and the cycle is
    // not resumed here.
    if (cmdMode) {
        StartCMDApp();
        return;
    }
    // In xliff mode CreateMachine has already written the translation files, so there is nothing
    // left to run.
    if (!xliffMode) {
        try {
            CreateUI();
        } catch (...) {
            // The main loop runs inside CreateUI, so an exception that escapes from the running
            // application is reported here too, under the same step name.
            Fail("Kv4UI", std::current_exception());
        }
    }
}

// Pointers may be null when the start stopped early. Deleting a null pointer does nothing; places
// that go through one test it first.
SystemKv4::~SystemKv4()
{
    // The operator interface first: nothing more goes to the HMI, then the
    // pages and the link (they observe the cycle's dialog record) go while
    // the cycle still exists.
    if (mConnector)
        if (ParamToHmiBroker* out = ParamToHmiBroker::GetInstance())
            out->SetConnector(nullptr);
    mConnector.reset();
    mSettingsPages.clear();
    // Points into a page that mPages owns, so it is cleared before that page is destroyed.
    mMaterialLibrary = nullptr;
    mPages.clear();
    // The widgets the generator made for the pages observe the machine's
    // parameters: they go with the pages, before the machine.
    NUxGenerator::Clear();
    // Pages were given this link as a plain pointer, which is why it outlives them.
    mLink.reset();
    mConnectionLost.reset();

    if (!NSetupSystem::IsStopped())
        NSetupSystem::ShutDown();
    // The stand-in operator at a simulated chuck watches the cycle: it goes first.
    if (NSimulatedHardware* simulated = mMachine != nullptr ? NSimulatedHardware::Of(mMachine->GetMachineParts()) : nullptr)
        simulated->StandInOperator(nullptr, {});
    // The cycle's status holds plain pointers to the tray and the process queue, so the cycle goes
    // while both still exist.
    delete mCycle;
    // The version-2 files (the counters' among them) leave the autosave with
    // their owners: what changed since its last pass is written first.
    NSetupSystem::SaveEverything();
    // The queue was lent to the status by pointer and stayed owned here.
    delete mProcessStates;
    // The tray observes the selections' finishing lists and its eyes hold
    // their tool numbers, while the selections observe the tray's material
    // and edge-style lists: the tray lets go of the selections first, so that
    // they can go before it and it after them.
    if (mTray != nullptr)
        for (auto [eye, selection] : {std::pair{&mTray->Frame.RightEye, mRightToolSelection},
                                      std::pair{&mTray->Frame.LeftEye, mLeftToolSelection}}) {
            // A start that failed inside CreateTray can leave one or both selections unbuilt.
            if (selection == nullptr)
                continue;
            selection->GetList(NJob::NLensToolSelection::FINISHING).RemoveObserver(mTray);
            for (NUtils::NParam* uid : {&selection->mRoughUID, &selection->mFinishUID, &selection->mDryPolishUID,
                                        &selection->mWetPolishUID, &selection->mGrooveUID, &selection->mShelfUID,
                                        &selection->mDrillUID, &selection->mFrontSBUID, &selection->mBackSBUID})
                eye->GetGroup()->RemoveParam(uid);
            eye->SetToolSelection(nullptr);
        }
    delete mRightToolSelection;
    delete mLeftToolSelection;
    if (mTrayInUiPreferences && mMachine != nullptr) {
        // The UI preferences let go of the tray's settings before the tray goes.
        NSetupSystem::Remove(NUIPreferences::SETUP_ADDRESS, &mTray->SizingMethod);
        NSetupSystem::Remove(NUIPreferences::SETUP_ADDRESS, &mTray->Source);
    }
    // Undoes the link to the machine's LinkEyes preference made in CreateCycle, while both ends
    // still exist.
    if (mTray != nullptr)
        mTray->LinkSidesSwitch.LinkWith(nullptr, false);
    // Set by CreateUI once the library follows both material lists. The library is reached through
    // the machine and the lists lie in the tray, so the following must stop before either is
    // deleted.
    if (mFollowedMaterials != nullptr && mTray != nullptr) {
        mFollowedMaterials->StopFollowing(&mTray->RightLens.Material);
        mFollowedMaterials->StopFollowing(&mTray->LeftLens.Material);
    }
    delete mTray;
    // Goes after the pages, the cycle and the tray, since pages and cycle were built with a
    // pointer to it.
    delete mMachine;
    delete mSystemOperations;
    NDynamicSetupSystem::Destroy();
}

// Null until CreateUI has made the link, and so in command-line and xliff mode as well.
NHmiCycleLink* SystemKv4::GetCycleLink() const
{
    return mLink.get();
}

// Lists the pages in the order they were built, with the process-settings pages at the end; this
// is not the order of publication.
std::vector<std::string> SystemKv4::GetPageIds() const
{
    std::vector<std::string> ids;
    for (const auto& entry : mPages)
        ids.push_back(entry->id);
    for (const auto& entry : mSettingsPages)
        ids.push_back(entry->id);
    return ids;
}

// Reports a failed stage on the console and in the log, keeps the text in mFailure and sets the
// exit code that stops the later stages. The step must be a key of the table below, since at()
// throws std::out_of_range for another one.
void SystemKv4::Fail(const std::string& step, std::exception_ptr error)
{
    // Each row holds, in this order, the heading for an NWException, a format with exactly one %s
    // for exceptions that have a text, and the line for unknown ones. The middle text is handed to
    // printf as its format, so its placeholder must stay.
    static const std::map<std::string, std::array<const char*, 3>> texts = {
        {"NMachine",
         {"NMachine construction not working because:", "NMachine construction caught std exception: %s",
          "NMachine construction caught unknown exception:"}},
        {"NTray",
         {"NTray construction not working because:", "NTray construction caught std exception: %s",
          "NTray construction caught unknown exception:"}},
        {"NEdgerCycle",
         {"NEdgerCycle construction not working because:", "NEdgerCycle construction caught std exception: %s",
          "NEdgerCycle construction caught unknown exception:"}},
        {"Kv4UI",
         {"Kv4UI construction not working because:", "Kv4UI construction caught std exception: %s",
          "Kv4UI construction caught unknown exception:"}}};
    const auto& text = texts.at(step);
    try {
        std::rethrow_exception(error);
    } catch (const NUtils::NWException& e) {
        std::printf("%s\n", text[0]);
        std::fflush(stdout);
        e.DebugPrint();
        mFailure = e.ToString();
    } catch (const Quintrel::Services::Connector::QuintrelServiceException& e) {
        // Its text is in the message, not in what().
        std::printf(text[1], e.GetMessage().c_str());
        std::printf("\n");
        mFailure = e.GetMessage();
    } catch (const std::exception& e) {
        std::printf(text[1], e.what());
        std::printf("\n");
        mFailure = e.what();
    } catch (...) {
        std::printf("%s\n", text[2]);
        mFailure = "unknown exception";
    }
    std::printf("Start-up stopped: %s could not be built\n", step.c_str());
    std::fflush(stdout);
    static NLogSource source{"SystemKv4"};
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Start-up stopped: %s could not be built: %s",
              step.c_str(), mFailure.c_str());
    // A non-zero code is what the constructor tests between the stages.
    mExitCode = kExitStartupFailed;
}

void SystemKv4::CreateStartupLog()
{
    // Without a counter file the first start writes 0, and unfinished starts after it write 1, 2
    // and 3. The fifth in a row gets 4, which is above kFallBackAbove, and sets the setup aside.
    // The result is kept for CreateCycle and for giving the count back.
    mStartCount = NStartupLog::CountStart();
}

void SystemKv4::CreateMachine(bool forceSimulation, bool xliffMode)
{
    Print("Create Machine ");
    try {
        // When machine.xml says the hardware behind the parts is simulated,
        // the machine runs on this program's simulated hardware.
        mMachine = new NMachine(forceSimulation, NSimulatedHardware::Maker(mOptions.simulatedHardware));
        // Needs the serial number, which is asked of the finished machine.
        mSystemOperations = new NSystemOperations(mMachine->GetSerialNumber());
        if (xliffMode) {
            Print("Updating XLiff files.");
            mMachine->GetLanguage()->CreateTranslationFiles();
            Print("Done.");
        }
    } catch (...) {
        // Captured once because it is examined twice: Fail rethrows it for its text, and the
        // refusal test rethrows it for its message ID.
        const std::exception_ptr error = std::current_exception();
        Fail("NMachine", error);
        // A refusal still ends with the failure exit code set by Fail; the difference is that the
        // start counter goes back to its earlier value.
        if (const std::optional<std::string> refusal = RefusalBeforeTheMachine(error))
            NStartupLog::NotAFailedStart(mStartCount, *refusal);
    }
}

// The selections receive pointers to lists inside the tray, and the tray's eyes receive pointers
// to the selections. This mutual hold is why the destructor has to part them by hand.
void SystemKv4::CreateTray()
{
    try {
        mTray = new NJob::NTray();
        NToolStore* store = mMachine->GetProcessData()->GetToolStore(true);
        mRightToolSelection =
            new NJob::NLensToolSelection(store, &mTray->RightLens.Material, &mTray->Frame.RightEye.EdgeStyle.Type);
        mTray->Frame.RightEye.SetToolSelection(mRightToolSelection);
        mLeftToolSelection =
            new NJob::NLensToolSelection(store, &mTray->LeftLens.Material, &mTray->Frame.LeftEye.EdgeStyle.Type);
        mTray->Frame.LeftEye.SetToolSelection(mLeftToolSelection);
        // Follows both SetToolSelection calls, so that the two eyes have their selections by the
        // time the tray starts observing tools.
        mTray->AddToolObserver();
        mTray->ClearData(true);
    } catch (...) {
        Fail("NTray", std::current_exception());
    }
}

void SystemKv4::CreateCycle(bool ulMode)
{
    Print("Create Cycle ");
    try {
        mProcessStates = new NEdgerCycleStatus::ProcessQueue();
        // Held by a unique_ptr while it is being filled, so that a missing state maker, which
        // throws below, does not leak it.
        auto status = std::make_unique<NEdgerCycleStatus>(mMachine->GetPreferences());
        status->processStates = mProcessStates;
        status->tray = mTray;
        status->ulMode = ulMode;
        // Carries the start counter's outcome into the status: whether the setup was set aside
        // and, if that was due but failed, the reason.
        status->setupSetAside = mStartCount.fellBack;
        status->setupNotSetAsideBecause = mStartCount.error;
        // An empty function and a function returning null are treated alike: both lead to the
        // exception below, which Fail reports as a cycle that could not be built.
        std::shared_ptr<NEdgerStateMaker> maker = mOptions.makeStateMaker ? mOptions.makeStateMaker() : nullptr;
        if (!maker)
            throw std::runtime_error("the machine-mode states are not available in this build");
        status->SetStateMaker(std::move(maker));
        // The cycle owns the status once it exists.
        mCycle = new NEdgerCycle(status.get(), mMachine);
        // On simulated hardware nobody stands at the chuck: a stand-in reads
        // the cycle's dialogs and loads what they ask for, or the blank of
        // the lens the cycle is about to edge.
        if (NSimulatedHardware* simulated = NSimulatedHardware::Of(mMachine->GetMachineParts())) {
            // The callback keeps this plain pointer beyond the end of this method. The destructor
            // therefore replaces the callback with an empty one before it deletes the cycle.
            const NEdgerCycleStatus* cycleStatus = status.get();
            simulated->StandInOperator(&mCycle->GetMessagePointer()->text, [cycleStatus]() -> const NJob::NLens* {
                if (cycleStatus->tray == nullptr)
                    return nullptr;
                // Any value other than kLeftEye selects the right lens.
                return cycleStatus->eyeSide.GetValue() == NEdgerCycleStatus::kLeftEye ? &cycleStatus->tray->LeftLens
                                                                                      : &cycleStatus->tray->RightLens;
            });
        }
        status.release();

        // The planners' memory is made ready now rather than while the
        // first job is planned.
        NToolPath::WarmUp();

        NUtils::NUIBoolParam& linkEyes = mMachine->GetUIPreferences()->LinkEyes;
        // The switch takes over the preference's value before the two are linked, so they agree
        // from the start and the stored preference wins over the new tray's own value.
        mTray->LinkSidesSwitch.SetValue(linkEyes.GetValue(), false, nullptr, true, true);
        mTray->LinkSidesSwitch.LinkWith(&linkEyes, true);
    } catch (...) {
        Fail("NEdgerCycle", std::current_exception());
    }
}

// Holds the program open until something is entered on standard input. Text that is not a number,
// or the end of the input, ends the wait too.
void SystemKv4::StartCMDApp()
{
    Print("Test command line");
    int value = 0;
    std::cin >> value;
}

// Builds the pages without publishing them. The machine, the cycle and mLink must exist, because
// pages take pointers to them.
void SystemKv4::CreatePages()
{
    // Takes ownership of the page. The returned reference stays valid while mPages grows, because
    // the vector holds pointers and the entries themselves do not move.
    auto add = [this](std::string id, UxPage* page) -> PageEntry& {
        auto entry = std::make_unique<PageEntry>();
        entry->id = std::move(id);
        entry->page.reset(page);
        mPages.push_back(std::move(entry));
        return *mPages.back();
    };

    auto* message = new PageCycleMessage(mCycle->GetMessagePointer(), mLink.get());
    // The function captures the page as a plain pointer; that holds because the same entry owns
    // both page and function.
    add(PageCycleMessage::kPageId, message).startStrings[""] = [message] {
        return std::vector<UxString>{message->GetResponseValue()};
    };
    // A page whose only start-up string is its command word.
    auto withCommand = [](PageEntry& entry, auto* page) {
        entry.startStrings[""] = [page] { return std::vector<UxString>{page->GetCommandValue()}; };
    };
    auto* home = new PageHome(mMachine, mCycle);
    add(PageHome::kPageId, home).startStrings["command"] = [home] {
        return std::vector<UxString>{home->GetCommandValue()};
    };
    add(PageDiagnostics::kPageId, new PageDiagnostics(mMachine, mCycle));
    add(PageMaintenance::kPageId, new PageMaintenance());
    add(PagePID::kPageId, new PagePID(mMachine, mCycle));
    auto* counters = new PageCounters(mMachine);
    withCommand(add(PageCounters::kPageId, counters), counters);
    Print("PageBackupRestore");
    auto* backup = new PageBackupRestore(mMachine, mLink.get());
    withCommand(add(PageBackupRestore::kPageId, backup), backup);
    add(PageCalibration::kPageId, new PageCalibration(mMachine));
    auto* cleaning = new PageCleaning(mMachine, mCycle);
    withCommand(add(PageCleaning::kPageId, cleaning), cleaning);
    auto* logs = new PageLogFiles();
    withCommand(add(PageLogFiles::kPageId, logs), logs);
    add(PagePreferences::kPageId, new PagePreferences());
    Print("CyclePreferences");
    auto* cyclePreferences =
        new PageCyclePreferences(mMachine, mCycle->GetEdgerStatus(), mCycle->GetMessagePointer(), mLink.get());
    withCommand(add(PageCyclePreferences::kPageId, cyclePreferences), cyclePreferences);
    Print("After CyclePreferences");
    add(PageToolMaterialProcess::kPageId, new PageToolMaterialProcess());
    Print("CreatePageTool ");
    auto* tool = new PageTool(mMachine, mLink.get());
    withCommand(add(PageTool::kPageId, tool), tool);
    auto* toolLibrary = new PageToolLibrary(mMachine, mLink.get());
    withCommand(add(PageToolLibrary::kPageId, toolLibrary), toolLibrary);
    add(PageMaterial::kPageId, new PageMaterial(mMachine));
    // Also remembered in a member, since CreateUI calls ShowHideGroups on it after the cycle has
    // been resumed.
    mMaterialLibrary = new PageMaterialLibrary(mMachine, mLink.get());
    withCommand(add(PageMaterialLibrary::kPageId, mMaterialLibrary), mMaterialLibrary);
    add(PageProcess::kPageId, new PageProcess(mMachine));
    auto* production = new PageProduction(mMachine, mLink.get(), mCycle->GetEdgerStatus());
    withCommand(add(PageProduction::kPageId, production), production);
    auto* exit = new PageExit(mMachine->IsHostSimulated());
    withCommand(add(PageExit::kPageId, exit), exit);
    add(PageBirdView::kPageId, new PageBirdView(mCycle->GetEdgerStatus(), mMachine));
    auto* support = new PageSupport();
    // Has two start-up strings, command and status, so it cannot use withCommand.
    add(PageSupport::kPageId, support).startStrings[""] = [support] {
        return std::vector<UxString>{support->GetCommandValue(), support->GetStatusValue()};
    };
    auto* update = new PageSoftwareUpdate(mMachine, mLink.get());
    withCommand(add(PageSoftwareUpdate::kPageId, update), update);

    // One process-settings page per process tool type, in the library's order.
    NProcessDataLibrary* library = mMachine->GetProcessData()->GetProcessDataLibrary(true);
    NUtils::NListParam types;
    library->FillToolTypeList(types);
    for (unsigned i = 0; i < types.GetItemCount(); ++i) {
        NUtils::NListItem* item = types.GetListItem(static_cast<int>(i));
        const auto* listed = item != nullptr ? static_cast<const NProcessToolType*>(item->GetItem()) : nullptr;
        if (listed == nullptr)
            continue;
        // The list is local to this method while the page lives on, so the type is looked up again
        // by its UID and the page gets the library's own object. A UID the library does not know
        // gets no page.
        NProcessToolType* type = library->GetToolType(listed->GetUID());
        if (type == nullptr)
            continue;
        const std::string name = ProcessSettingsPageName(type->GetName());
        auto entry = std::make_unique<PageEntry>();
        entry->id = name;
        entry->page = std::make_unique<PageProcessSettings>(name, type, mMachine);
        // Kept apart from mPages, so that the lookup by id in PublishAll does not find these pages
        // and they can be sent as a group later.
        mSettingsPages.push_back(std::move(entry));
    }
}

// Sends the single strings first, then the pages. Must run after CreatePages and with the
// connector made; parameter changes are not forwarded until CreateUI hands the connector to the
// broker afterwards.
void SystemKv4::PublishAll()
{
    Print("Publish Global Vars");
    UxString currentPage;
    // The page shown at start. The URI is the one the header of the cycle link names for the
    // current page, so later changes reach the same string.
    currentPage.__set_value("cyclemessage");
    currentPage.__set_value_URI("amqp://system_CurrentPage_Value");
    mConnector->PublishString(&currentPage);
    UxString command;
    command.__set_value("");
    command.__set_value_URI("amqp://system_Command_Value");
    mConnector->PublishString(&command);

    auto find = [this](const std::string& id) -> PageEntry* {
        for (auto& entry : mPages)
            if (entry->id == id)
                return entry.get();
        return nullptr;
    };
    for (const auto& [id, widget] : kStartStrings) {
        PageEntry* entry = find(id);
        // A listed string whose page or widget was not registered in CreatePages is passed over
        // without a message.
        if (entry == nullptr || !entry->startStrings.count(widget))
            continue;
        for (UxString& value : entry->startStrings[widget]())
            mConnector->PublishString(&value);
    }

    Print("SetCurrentPageURI");
    // Names the string published above as the one that holds the current page, so that string goes
    // out first.
    mConnector->SetCurrentPageURI("amqp://system_CurrentPage_Value");

    // The order comes from the table and not from the order of building; an id without a page is
    // skipped.
    for (const char* id : kPublishOrder)
        if (PageEntry* entry = find(id))
            mConnector->PublishPage(entry->page.get());

    // A member rather than a local, because the page is published by pointer and the connector
    // outlives this method. The destructor releases the connector before this page.
    mConnectionLost = std::make_unique<UxPage>();
    mConnectionLost->__set_id("connectionlost");
    UxPageMessage lost;
    UxString text;
    text.__set_value("No/Lost Connection to main application");
    lost.__set_text(text);
    mConnectionLost->__set_pageMessage(lost);
    mConnector->PublishPage(mConnectionLost.get());

    // MainLoop pulses the heartbeat under this same name.
    mConnector->RegisterHeartbeat(kHeartbeat);
    for (auto& entry : mSettingsPages)
        mConnector->PublishPage(entry->page.get());
    // The process page goes out last, after the process-settings pages.
    if (PageEntry* process = find(PageProcess::kPageId))
        mConnector->PublishPage(process->page.get());
}

// Brings up the operator side in dependency order: material lists, link, pages, connector,
// publication, then the traffic in both directions, autosave and the cycle. It returns when the
// main loop has ended.
void SystemKv4::CreateUI()
{
    Print("Create UI ");
    NMaterialLibrary* materials = mMachine->GetProcessData()->GetMaterialLibrary(false);
    // The lists are filled before the pages are built, and the following of removals starts on
    // lists that already have their content.
    materials->UpdateMaterialList(mTray->RightLens.Material);
    materials->UpdateMaterialList(mTray->LeftLens.Material);
    // A material removed on the pages leaves the job's lists at once: the
    // planner and the cycle read the material through them.
    materials->FollowRemovals(&mTray->RightLens.Material);
    materials->FollowRemovals(&mTray->LeftLens.Material);
    mFollowedMaterials = materials;

    HmiToParamBroker::GetInstance()->Resume();
    ParamToHmiBroker::GetInstance()->Resume();

    // Made before the pages, which store its pointer.
    mLink = std::make_unique<HmiCycleInterface>(mCycle);
    CreatePages();

    Print("Create Connector ");
    mConnector = std::make_unique<UxConnector>(mOptions.hmiSettings);
    PublishAll();

    // Parameter changes can go out from here on, after the pages that show them have been
    // published.
    ParamToHmiBroker::GetInstance()->SetConnector(mConnector.get());
    // After a broker restart the connector publishes the pages again, then
    // the values they show now.
    mConnector->SetOnRestored([] {
        if (ParamToHmiBroker* out = ParamToHmiBroker::GetInstance())
            out->PublishAgain();
    });
    // Messages from the HMI are accepted after the pages they act on exist.
    mConnector->service.RegisterMessageConsumer(HmiToParamBroker::GetInstance());

    NUtils::NUIIntParam* userLevel = NUserManagement::GetInstance()->GetUserLevel();
    // Marks the level as changed without altering its value, so that NotifyObservers has something
    // to report and the observers take over the present user level.
    userLevel->SetChanged(true, nullptr);
    userLevel->NotifyObservers();

    Print("Enable Setup System");
    NSetupSystem::Save(false);
    // Autosave begins once the interface is complete; a start that stops earlier, or one in
    // command-line or xliff mode, does not get this far.
    NSetupSystem::EnableAutoSave(5);
    NDynamicSetupSystem::EnableAutoSave();

    Print("Start Cycle");
    // Resumed after publication and after both directions of traffic are connected, so that the
    // cycle's first dialogs have a page to appear on.
    mCycle->Resume();
    if (mMaterialLibrary != nullptr)
        mMaterialLibrary->ShowHideGroups();

    // UL mode overrides whatever the stored preferences say about simulated probing and cycle
    // looping.
    if (mUlMode) {
        NPreferences* preferences = mMachine->GetPreferences();
        preferences->SimulateProbing.SetValue(true, false, nullptr, true, true);
        preferences->CycleLoop.SetValue(true, false, nullptr, true, true);
    }
    MainLoop();
}

// Ends in one of three ways: the machine asks for the exit, keepRunning returns false, or an
// application exit is requested during the pause. An empty keepRunning sets no limit.
void SystemKv4::MainLoop()
{
    // Both callbacks go through mConnector, which must therefore outlive the loop. A failed pulse
    // costs one reconnect attempt and the loop goes on.
    NHeartbeat heartbeat([this] { mConnector->PulseHeartbeat(kHeartbeat); },
                         [this] { mConnector->service.Connect(); });
    unsigned passes = 0;
    while (!mMachine->IsExitRequested() && (!mOptions.keepRunning || mOptions.keepRunning(*this))) {
        // A request to end cuts the pause short.
        if (NUtils::NApplicationExit::WaitFor(std::chrono::milliseconds(mOptions.loopPeriodMs)))
            break;
        ++passes;
        // With loopPeriodMs at 250 and heartbeatEvery at 4, passes 4, 8 and 12 pulse, about once a
        // second. Zero switches the heartbeat off, and testing it first avoids a division by zero.
        if (mOptions.heartbeatEvery != 0 && passes % mOptions.heartbeatEvery == 0)
            heartbeat.Pulse();
    }
    EndInOrder();
}

// Runs while the pages, the connector and the machine still exist; the destructor takes them down
// later.
void SystemKv4::EndInOrder()
{
    // A reason is printed just for this kind of ending; the machine's own exit request and
    // keepRunning give none.
    if (NUtils::NApplicationExit::IsRequested())
        Print("Ending the application: " + NUtils::NApplicationExit::Reason());
    // Nothing counts or changes a setting any more once the cycle has ended.
    if (mCycle != nullptr)
        mCycle->End();
    // Saving here, after the cycle's End, puts the final counters and settings on disk without
    // waiting for the destructor.
    NSetupSystem::SaveEverything();
    Print("Setup and counters saved");
    static NLogSource source{"SystemKv4"};
    NLog::Log(&source, NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Application ending: setup and counters saved");
}
