#pragma once
// Test support of the calibration states: a simulated machine in a private
// working folder with the calibration jobs of tests/data, the edger status
// with recording stand-ins as successors and a job tray, and a scripted
// operator answering the calibration dialogs.

#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/tests/EdgerStates.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWException.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CalibTest {

using CycleTest::Answer;
using CycleTest::DialogResponder;
using CycleTest::SeenDialog;
using CycleTest::Respond;

// OK with the number entered in the value field.
inline Answer Enter(double value)
{
    return Respond(NCycleMessage::RES_OK, [value](NCycleMessage& m) { m.doubleValueA.SetValue(value); });
}

// Answers each dialog by the first rule whose text occurs in it; a rule is
// used once when `once` (so a list of rules with the same text scripts a
// sequence); the rest get OK.
class Script {
public:
    struct Rule {
        std::string text;
        Answer answer;
        bool once = true;
        bool used = false;
    };
    Script& Then(std::string text, Answer answer)
    {
        mRules.push_back(Rule{std::move(text), std::move(answer), true, false});
        return *this;
    }
    Script& Always(std::string text, Answer answer)
    {
        mRules.push_back(Rule{std::move(text), std::move(answer), false, false});
        return *this;
    }
    DialogResponder::Script Build()
    {
        auto rules = std::make_shared<std::vector<Rule>>(mRules);
        auto mutex = std::make_shared<std::mutex>();
        return [rules, mutex](const SeenDialog& dialog) -> std::optional<Answer> {
            std::lock_guard<std::mutex> lock(*mutex);
            for (Rule& rule : *rules) {
                if (rule.used || dialog.text.find(rule.text) == std::string::npos)
                    continue;
                if (rule.once)
                    rule.used = true;
                return rule.answer;
            }
            return DialogResponder::AnswerOk(dialog);
        };
    }

private:
    std::vector<Rule> mRules;
};

class CalibStates : public ::testing::Test {
protected:
    CalibStates() : runner(std::make_shared<NUtils::NFakeCommandRunner>()), scopedRunner(runner)
    {
        previousSetup = NSetupSystem::GetPath();
        namespace fs = std::filesystem;
        fs::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                 fs::copy_options::recursive);
        fs::copy(std::string(ARVEX_TEST_DATA) + "/CalibrationJobs", folder.Path() / "CalibrationJobs",
                 fs::copy_options::recursive);
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SerialNumber valid=\"yes\" empty=\"no\">0000</SerialNumber>\n"
                                              "</hardware>\n</root>\n");
        NSetupSystem::SetPath(folder.Path().string() + "/setup/");
        machine = std::make_unique<NMachine>(false);
        tray = std::make_unique<NJob::NTray>();
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(std::make_shared<EdgerTest::TestStateMaker>(trace));
        status->tray = tray.get();
        NEdgerCalibrationCycleState::SetPauseMs(0);
    }
    ~CalibStates() override
    {
        hmi.StopAnswering();
        hmi.Detach();
        NEdgerCalibrationCycleState::SetPauseMs(1000);
        // A continuation parked for a cut that no run took over.
        if (status != nullptr) {
            delete status->pendingCalibration;
            status->pendingCalibration = nullptr;
        }
        status.reset();
        tray.reset();
        machine.reset();
        NSetupSystem::SetPath(previousSetup);
    }

    void Attach(NCycleState& state)
    {
        state.SetMessagePointer(&shared);
        state.SetLogSourcePointer(&source);
    }
    // Runs the state as the engine does (a failure is reported with its keys)
    // and returns its successor.
    std::unique_ptr<NCycleState> Run(NCycleState& state)
    {
        Attach(state);
        try {
            state.ExecuteState();
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the state failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
            throw;
        }
        NEdgerCycleCommand none;
        return std::unique_ptr<NCycleState>(state.GetNextState(&none));
    }
    void Answering(Script& script) { hmi.SetScript(script.Build()); }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const SeenDialog& dialog : hmi.Seen())
            texts.push_back(dialog.text);
        return texts;
    }
    // The position of each dialog text among those shown, by the start of its text.
    int CountShown(const std::string& text) const
    {
        int count = 0;
        for (const SeenDialog& dialog : hmi.Seen())
            count += dialog.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    NPreferences& Prefs() { return *machine->GetPreferences(); }

    WorkingFolder folder;
    std::shared_ptr<NUtils::NFakeCommandRunner> runner;
    NUtils::NScopedCommandRunner scopedRunner;
    std::string previousSetup;
    CycleTest::Trace trace;
    std::unique_ptr<NMachine> machine;
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NEdgerCycleStatus> status;
    NCycleMessage shared;
    NLogSource source{"CalibTest"};
    DialogResponder hmi{shared};
};

namespace standin {
// The stand-in for the edging run a cut calibration hands over to.
class PREPARE_PROCESS : public EdgerTest::MadeState {
public:
    using MadeState::MadeState;
};
} // namespace standin

// Makes PREPARE_PROCESS and MATERIAL_SETTINGS_READY as recording stand-ins.
class CutCalibrationMaker : public NEdgerModeStateMaker {
public:
    explicit CutCalibrationMaker(CycleTest::Trace& trace) : mTrace(trace), mStandIns(trace) {}
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.MaterialSettingsReady(s, m);
    }
    NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new standin::PREPARE_PROCESS(s, m, mTrace);
    }

private:
    CycleTest::Trace& mTrace;
    EdgerTest::TestStateMaker mStandIns;
};

// The text of a numbered step of a calibration's text class.
template <class Language>
std::string StepTextOf(int step)
{
    Language definition;
    return NUtils::NWLanguage(definition.GetClassID()).GetText(std::to_string(step)).Str();
}

// The cut calibrations: the edging run a stand-in, the right eye with the
// tool selection of the machine's tool store.
class CutCalibStates : public CalibStates {
protected:
    CutCalibStates()
    {
        status->SetStateMaker(std::make_shared<CutCalibrationMaker>(trace));
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        rightTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                                &tray->Frame.RightEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(rightTools.get());
    }
    ~CutCalibStates() override
    {
        delete status->pendingCalibration;
        status->pendingCalibration = nullptr;
        tray->Frame.RightEye.SetToolSelection(nullptr);
    }
    // The first tool of a list that passes the test, once the job is loaded
    // by the given calibration (null when none).
    NTool* ListedTool(NEdgerCalibrationCycleState& loader, const std::string& job, NJob::NLensToolSelection::Role role,
                      const std::function<bool(const NTool&)>& usable)
    {
        loader.LoadCalibrationJob(job);
        NUtils::NListParam& list = rightTools->GetList(role);
        for (unsigned i = 0; i < list.GetItemCount(); ++i) {
            auto* listed = static_cast<NTool*>(list.GetListItem(static_cast<int>(i))->GetItem());
            if (listed != nullptr && usable(*listed))
                return listed;
        }
        return nullptr;
    }
    NTool* CurrentTool(NJob::NLensToolSelection::Role role)
    {
        NUtils::NListParam& list = rightTools->GetList(role);
        NUtils::NListItem* item = list.GetListItem(list.GetCurrentIndex());
        return item != nullptr ? static_cast<NTool*>(item->GetItem()) : nullptr;
    }
    // The numbers of the steps shown from the dialog `from` on, by their texts.
    template <class Language>
    std::vector<int> StepsShown(size_t from, int steps)
    {
        std::vector<std::string> texts;
        for (int n = 1; n <= steps; ++n)
            texts.push_back(StepTextOf<Language>(n));
        std::vector<int> shown;
        const auto seen = hmi.Seen();
        for (size_t i = from; i < seen.size(); ++i)
            for (int n = 1; n <= steps; ++n)
                if (seen[i].text == texts[static_cast<size_t>(n - 1)]) {
                    shown.push_back(n);
                    break;
                }
        return shown;
    }

    std::unique_ptr<NJob::NLensToolSelection> rightTools;
};

} // namespace CalibTest
