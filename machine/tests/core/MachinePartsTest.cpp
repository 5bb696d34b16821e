// The parts container: which variant machine.xml builds, the getters and
// their errors, the update loop's timing, stops, errors and reboot marks.
#include "CoreTestSupport.h"

#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/core/NScheduler.h"
#include "machine/io/clamp/NLensClamp_RevA.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/clamp/NLensClamp_Simulated.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/door/NOperatorDoor_Simulated.h"
#include "machine/io/mister/NMister_RevA.h"
#include "machine/io/mister/NMister_Simulated.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/io/safety/NSafety_Simulated.h"
#include "machine/io/vacuum/NVacuum_RevA.h"
#include "machine/io/vacuum/NVacuum_Simulated.h"
#include "machine/part/NPartCommand.h"
#include "machine/probe/NProbe_RevA.h"
#include "machine/probe/NProbe_Simulated.h"
#include "machine/spindle/NSpindle_RevA.h"
#include "machine/spindle/NSpindle_Simulated.h"
#include "machine/drill/NAuxSpindle_RevA.h"
#include "machine/drill/NAuxSpindle_Simulated.h"
#include "nutils/setup/NSetupDamage.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TestSupport.h"
#include "sim/drives/NTmlSimulation.h"
#include "sim/hardware/NSimulatedHardware.h"
#include "sim/hardware/NSimulatedSpindleDrive.h"
#include "drive/lib/TmlLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <future>
#include <thread>

using ArvexTest::WaitUntil;
using CoreTest::MachineFolder;
using CoreTest::UpdatePart;
using NUtils::NWException;

namespace {

template <class T>
bool IsA(NPart* part)
{
    return dynamic_cast<T*>(part) != nullptr;
}

std::string KeyAndTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const NWException& e) {
        return e.GetErrorID().GetID().GetKey() + ": " + e.GetText().Str();
    }
    return "no error";
}

TEST(MachineParts, ForcedSimulationBuildsEverySimulatedPart)
{
    MachineFolder folder;
    folder.WriteMachineXml({{"Safety_Rev", "NONE"}, {"Mister_Rev", "B"}});
    NMachineParts parts(true, nullptr, nullptr, false);
    EXPECT_TRUE(parts.InSimulation());
    // In simulation every revision gives the simulated variant, "NONE" became "A".
    EXPECT_EQ(parts.mSafetyRev.GetValue(), "A");
    EXPECT_TRUE(IsA<NSafety_Simulated>(parts.GetSafety()));
    EXPECT_TRUE(IsA<NLensClamp_Simulated>(parts.GetLensClamp()));
    EXPECT_TRUE(IsA<NOperatorDoor_Simulated>(parts.GetOperatorDoor()));
    EXPECT_TRUE(IsA<NMister_Simulated>(parts.GetMister()));
    EXPECT_TRUE(IsA<NVacuum_Simulated>(parts.GetVacuum()));
    std::vector<std::string> uids;
    for (NPart* part : parts.GetAllParts())
        uids.push_back(part->GetUID());
    EXPECT_EQ(uids, (std::vector<std::string>{"SAFETY", "X AXIS", "Z AXIS", "C AXIS", "LENS CLAMP",
                                              "OPERATOR DOOR", "NMotionSystem", "XZBC AXES", "SPINDLE", "PROBE",
                                              "MISTER", "VACUUM", "DRILL", "BARCODE_READER", "PART_TESTER"}));
    EXPECT_TRUE(IsA<NSpindle_Simulated>(parts.GetSpindle()));
    EXPECT_TRUE(IsA<NProbe_Simulated>(parts.GetProbe()));
    EXPECT_EQ(parts.GetSpindle()->GetSpindleSelector(), &parts.GetSpindleSelector());
    EXPECT_NE(parts.GetBarcodeReader(), nullptr);
    // The axes too, each on its drive letter, moved together by the XZC axes.
    const std::pair<NAxisPart*, unsigned char> axes[] = {
        {parts.GetAxis_X(), 'Y'}, {parts.GetAxis_Z(), 'X'}, {parts.GetAxis_C(), 'C'}};
    for (const auto& [axis, letter] : axes) {
        EXPECT_TRUE(IsA<NAxisPart_Simulated>(axis));
        EXPECT_EQ(axis->GetAxisID(), letter);
    }
    ASSERT_NE(parts.GetXzcAxes(), nullptr);
    EXPECT_EQ(parts.GetXzcAxes()->GetMotionSystem(), parts.GetMotionSystem());
    // Opening the lens clamp tells the Z axis, which then keeps its moves short.
    parts.GetLensClamp()->mCommandOpen->Do(false);
    EXPECT_TRUE(parts.GetAxis_Z()->GetLensClampOpen().GetValue());
    EXPECT_FALSE(parts.GetAxis_X()->GetLensClampOpen().GetValue());
    // Missing keys keep their defaults.
    EXPECT_EQ(parts.GetSerialNumber()->GetValue(), "0000");
    EXPECT_EQ(parts.GetMqttAddress(), "tcp://localhost:1883");
    EXPECT_TRUE(parts.mForceTechnosoftReset.GetValue());
    for (NPart* part : parts.GetAllParts())
        EXPECT_EQ(part->GetForceDriveReset(), &parts.mForceTechnosoftReset);
}

TEST(MachineParts, TheProbeTurnsWithTheSpindlesCalibratedCOffset)
{
    MachineFolder folder;
    folder.WriteMachineXml({});
    NMachineParts parts(true, nullptr, nullptr, false);
    NSpindle* spindle = parts.GetSpindle();
    NProbe* probe = parts.GetProbe();
    NSpindleCoordinateSystem& spindleSystem = spindle->GetSpindleCoordinateSystem();
    // A point straight ahead of the tip, before and after the spindle's C
    // calibration: both tips follow the new offset.
    const double c = 10.0;
    const double lowerBefore = probe->GetLowerTip().GetProbeCoordinateSystem().ConvertC(20, 0, 0, 0, c);
    const double upperBefore = probe->GetUpperTip().GetProbeCoordinateSystem().ConvertC(20, 0, 0, 0, c);
    spindleSystem.CalibrateC(30.0);
    // The offset is kept within one turn: compare the turn, not the number.
    auto turned = [c](NProbeTip& tip, double before) {
        return std::remainder(tip.GetProbeCoordinateSystem().ConvertC(20, 0, 0, 0, c) - before, 360.0);
    };
    EXPECT_NEAR(turned(probe->GetLowerTip(), lowerBefore), -30.0, 1e-6);
    EXPECT_NEAR(turned(probe->GetUpperTip(), upperBefore), -30.0, 1e-6);
}

TEST(MachineParts, OnSimulatedHardwareTheSpindleTalksToASimulatedDrive)
{
    // Parts on their hardware variants over simulated hardware: the main
    // spindle's serial drive is a simulated one on a pseudo-terminal. Only
    // machine.xml says so; a real machine's spindle opens its port.
    struct Case {
        const char* simulationMode;
        const char* simulatedHardware; // null: not in machine.xml
        bool onSimulatedHardware;
        bool simulatedDrive;
    };
    const Case cases[] = {{"false", "true", true, true},
                          {"false", "false", false, false},
                          {"false", nullptr, false, false},
                          {"true", "true", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.simulationMode) + " / " + (c.simulatedHardware ? c.simulatedHardware : "-"));
        MachineFolder folder;
        std::map<std::string, std::string> settings{{"Spindle_Rev", "A"}, {"Probe_Rev", "Sim"}};
        if (c.simulatedHardware)
            settings["SimulatedHardware"] = c.simulatedHardware;
        folder.WriteRealMachine(settings);
        if (std::string(c.simulationMode) == "true")
            folder.WriteMachineXml({{"SimulationMode", "true"}, {"SimulatedHardware", "true"}});
        NMachineHardwareInterface hardware;
        NMachineParts parts(false, &hardware, nullptr, false, NSimulatedHardware::Maker());
        EXPECT_EQ(parts.OnSimulatedHardware(), c.onSimulatedHardware);
        NSimulatedHardware* simulated = NSimulatedHardware::Of(&parts);
        NSimulatedSpindleDrive* drive = simulated ? simulated->GetSpindleDrive() : nullptr;
        ASSERT_EQ(drive != nullptr, c.simulatedDrive);
        auto* spindle = dynamic_cast<NSpindle_RevA*>(parts.FindPart("SPINDLE"));
        if (drive) {
            ASSERT_NE(spindle, nullptr);
            EXPECT_EQ(spindle->GetController().GetDeviceName(), drive->Device());
        } else if (spindle) {
            EXPECT_EQ(spindle->GetController().GetDeviceName(), hardware.GetSpindleComPort());
        }
    }
}

TEST(MachineParts, ADamagedMachineXmlIsSetAsideAndKeepsWhatTheMachineWas)
{
    // A file cut short (a power loss while it was written): it is set aside,
    // the built-in settings are used, but the simulation flags its copy still
    // holds whole are kept, so a simulated machine does not turn into a real one.
    const std::string head = "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n";
    struct Case {
        std::string text;
        bool inSimulation;
        bool onSimulatedHardware;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {head + "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n<SimulatedHardware valid=\"yes\" "
                "empty=\"no\">tr",
         true, true, {"SimulationMode"}},
        {head + "<SimulationMode valid=\"yes\" empty=\"no\">false</SimulationMode>\n<SimulatedHardware valid=\"yes\" "
                "empty=\"no\">true</SimulatedHardware>\n<Spindle_Rev>",
         false, true, {"SimulationMode", "SimulatedHardware"}},
        {head + "<SimulationMode valid=\"yes\" empty=\"no\">tr", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MachineFolder folder;
        folder.WriteFile("setup/machine.xml", c.text);
        NSetupDamage::Take();
        NMachineHardwareInterface hardware;
        NMachineParts parts(false, &hardware, nullptr, false, NSimulatedHardware::Maker());
        EXPECT_EQ(parts.InSimulation(), c.inSimulation);
        EXPECT_EQ(parts.OnSimulatedHardware(), c.onSimulatedHardware);
        const std::vector<NSetAsideFile> told = NSetupDamage::Take();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(std::filesystem::path(told[0].mFile).lexically_normal(),
                  std::filesystem::path(NSetupSystem::GetPath() + "machine.xml").lexically_normal());
        EXPECT_EQ(told[0].mFactory, "") << "the built-in settings";
        EXPECT_EQ(told[0].mKept, c.kept);
        std::ifstream aside(told[0].mAside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), c.text) << "the damaged copy is kept";
    }
}

TEST(MachineParts, EachMachineOnSimulatedHardwareTurnsItsOwnSpindle)
{
    // Machines built one after the other in one process: each one's main
    // spindle sets its link up and turns on at the simulated drive that came
    // with that machine, not at one a machine before it left behind.
    for (int machine = 0; machine < 3; ++machine) {
        SCOPED_TRACE(machine);
        MachineFolder folder;
        folder.WriteRealMachine({{"Spindle_Rev", "A"}, {"Probe_Rev", "Sim"}, {"SimulatedHardware", "true"}});
        NMachineHardwareInterface hardware;
        NMachineParts parts(false, &hardware, nullptr, false, NSimulatedHardware::Maker());
        ASSERT_NE(NSimulatedHardware::Of(&parts), nullptr);
        NSimulatedSpindleDrive* drive = NSimulatedHardware::Of(&parts)->GetSpindleDrive();
        ASSERT_NE(drive, nullptr);
        auto* spindle = dynamic_cast<NSpindle_RevA*>(parts.FindPart("SPINDLE"));
        ASSERT_NE(spindle, nullptr);
        testing::internal::CaptureStdout();
        try {
            spindle->GetInitCommandOfSpindle()->Do(true);
            spindle->GetController().StartJog(5000);
        } catch (const NWException& error) {
            ADD_FAILURE() << error.ToString();
        }
        testing::internal::GetCapturedStdout();
        EXPECT_GT(drive->RequestCount(), 0u) << "the link was not set up on this machine's drive";
        EXPECT_EQ(drive->CommandedSpeeds(), std::vector<double>{5000});
        // Its motor ramps up to the speed.
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return std::fabs(drive->MeasuredSpeed() - 5000) < 1; }, 5000))
            << "at " << drive->MeasuredSpeed() << " rpm";
    }
}

TEST(MachineParts, SimulatedHardwareThatDoesNotStartStopsTheStart)
{
    // machine.xml asks for simulated hardware behind the hardware variants:
    // without it, when its spindle drive cannot start, or with a usual blank
    // that is no blank, no part is built (none opens the configured serial
    // port in its place) and the start fails with the reason.
    NSimulatedHardwareOptions noTerminal;
    noTerminal.makeSpindleDrive = [] { return std::unique_ptr<NSimulatedSpindleDrive>(); };
    NSimulatedHardwareOptions noBlank;
    noBlank.invalidBlank = "70,3";
    const struct {
        const char* what;
        NHardwareAssemblyMaker maker;
        const char* key;
    } cases[] = {{"no simulated hardware in the program", {}, "NO_SIMULATED_HARDWARE"},
                 {"no pseudo-terminal for the spindle drive", NSimulatedHardware::Maker(noTerminal),
                  "SPINDLE_DRIVE_NOT_STARTED"},
                 {"a usual blank that is no blank", NSimulatedHardware::Maker(noBlank), "SIMULATION_BLANK_INVALID"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFolder folder;
        folder.WriteRealMachine({{"Spindle_Rev", "A"}, {"Probe_Rev", "Sim"}, {"SimulatedHardware", "true"}});
        NMachineHardwareInterface hardware;
        try {
            NMachineParts parts(false, &hardware, nullptr, false, c.maker);
            auto* spindle = dynamic_cast<NSpindle_RevA*>(parts.FindPart("SPINDLE"));
            ADD_FAILURE() << "the parts were built; the spindle opens "
                          << (spindle ? spindle->GetController().GetDeviceName() : std::string("nothing"));
        } catch (const NWException& error) {
            EXPECT_EQ(ArvexTest::KeyOf(error), c.key);
        }
        // The failed start let go of machine.xml's settings: the next one reads them.
        NMachineParts next(false, &hardware, nullptr, false, NSimulatedHardware::Maker());
        EXPECT_TRUE(next.OnSimulatedHardware());
        EXPECT_NE(NSimulatedHardware::Of(&next), nullptr);
    }
}

TEST(MachineParts, SpindleAndProbeRevisionsOnARealMachine)
{
    // The spindle on its serial drive and the probe on the drives.
    struct Case {
        const char* spindleRev;
        const char* probeRev;
        const char* spindle; // "hardware", "simulated" or "none"
        const char* probe;   // "hardware", "simulated" or "none"
    };
    const Case cases[] = {{"Sim", "A", "simulated", "hardware"},
                          {"SimulationMode", "Sim", "simulated", "simulated"},
                          {"A", "NONE", "hardware", "hardware"},
                          {"NONE", "B", "hardware", "none"},
                          {"B", "B", "none", "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spindleRev) + " / " + c.probeRev);
        MachineFolder folder;
        folder.WriteRealMachine({{"Spindle_Rev", c.spindleRev}, {"Probe_Rev", c.probeRev}});
        NMachineHardwareInterface hardware;
        NMachineParts parts(false, &hardware, nullptr, false);
        ASSERT_NE(parts.FindPart("XZBC AXES"), nullptr);
        NPart* spindle = parts.FindPart("SPINDLE");
        NPart* probe = parts.FindPart("PROBE");
        EXPECT_EQ(!spindle ? "none" : IsA<NSpindle_RevA>(spindle) ? "hardware" : "simulated", std::string(c.spindle));
        if (auto* hardwareSpindle = dynamic_cast<NSpindle_RevA*>(spindle)) {
            EXPECT_EQ(hardwareSpindle->GetController().GetDeviceName(), hardware.GetSpindleComPort());
        }
        EXPECT_EQ(!probe ? "none" : IsA<NProbe_RevA>(probe) ? "hardware" : "simulated", std::string(c.probe));
        if (!spindle) {
            EXPECT_EQ(KeyAndTextOf([&] { parts.GetSpindle(); }),
                      "NO_SPINDLE: No valid spindle revision defined in machine.xml");
        }
        if (!probe) {
            EXPECT_EQ(KeyAndTextOf([&] { parts.GetProbe(); }),
                      "NO_PROBE: No valid probe revision defined in machine.xml");
        }
        // Both come right after the XZC axes, the spindle first.
        const auto all = parts.GetAllParts();
        const auto xzc = std::find(all.begin(), all.end(), parts.FindPart("XZBC AXES"));
        std::vector<NPart*> expected;
        for (NPart* part : {spindle, probe})
            if (part)
                expected.push_back(part);
        EXPECT_EQ(std::vector<NPart*>(xzc + 1, xzc + 1 + static_cast<long>(expected.size())), expected);
    }
}

TEST(MachineParts, TheDrillFollowsItsRevisionAndTheDaemonsDrillMode)
{
    struct Case {
        const char* revision;
        bool separate;
        const char* drill; // "hardware", "simulated" or "none"
    };
    const Case cases[] = {{"A", false, "hardware"}, {"NONE", true, "hardware"}, {"Sim", true, "simulated"},
                          {"SimulationMode", false, "simulated"}, {"B", false, "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        MachineFolder folder;
        folder.WriteRealMachine({{"Spindle_Rev", "Sim"}, {"DrillRevision", c.revision}});
        NMachineHardwareInterface hardware;
        NMachineParts parts(false, &hardware, nullptr, c.separate);
        NPart* drill = parts.FindPart("DRILL");
        EXPECT_EQ(!drill ? "none" : IsA<NAuxSpindle_RevA>(drill) ? "hardware" : "simulated", std::string(c.drill));
        if (!drill) {
            EXPECT_EQ(KeyAndTextOf([&] { parts.GetAuxSpindle(); }),
                      "NO_AUX_SPINDLE: No valid aux. spindle revision defined in machine.xml");
            continue;
        }
        NAuxSpindle* aux = parts.GetAuxSpindle();
        EXPECT_EQ(aux->IsSeparate(), c.separate);
        // Built after the vacuum's slot, before the barcode reader.
        const auto all = parts.GetAllParts();
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all[all.size() - 3], drill);
        EXPECT_EQ(all[all.size() - 2]->GetUID(), "BARCODE_READER");
        if (auto* hardwareDrill = dynamic_cast<NAuxSpindle_RevA*>(drill)) {
            for (NIoPartLink* link : {&hardwareDrill->GetLink(), &hardwareDrill->GetPositionLink(),
                                      &hardwareDrill->GetSpindleLink()})
                EXPECT_EQ(link->GetDaemonWatch(), &parts.GetDaemonWatch());
        }

        // The drill starts from the spindle's calibrated C offset; the link
        // is there but not enabled.
        NUtils::NUIAngleParam& spindleC = parts.GetSpindle()->GetSpindleCoordinateSystem().GetCOffset();
        NUtils::NUIAngleParam& drillC = aux->GetAuxSpindleCoordinateSystem().mCOffset;
        EXPECT_DOUBLE_EQ(drillC.GetRadians(), spindleC.GetRadians());
        EXPECT_EQ(drillC.GetLinkPartner(), &spindleC);
        EXPECT_FALSE(drillC.IsLinkEnabled());
    }
}

TEST(MachineParts, WithoutTheAxesThereIsNeitherSpindleNorProbe)
{
    // Both move the lens through the motion system.
    MachineFolder folder;
    folder.WriteRealMachine({{"Spindle_Rev", "Sim"}, {"Probe_Rev", "Sim"}});
    NMachineParts parts(false, nullptr, nullptr, false);
    EXPECT_EQ(parts.FindPart("SPINDLE"), nullptr);
    EXPECT_EQ(parts.FindPart("PROBE"), nullptr);
}

TEST(MachineParts, RevisionsChooseTheVariantOnARealMachine)
{
    struct Case {
        const char* revision;
        const char* expected; // "hardware", "simulated" or "none"
    };
    const Case cases[] = {{"A", "hardware"}, {"Sim", "simulated"}, {"SimulationMode", "simulated"},
                          {"NONE", "hardware"}, {"B", "none"}, {"a", "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        MachineFolder folder;
        folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"},
                                 {"Vacuum_Rev", "A"}, {"Mister_Rev", c.revision}});
        NMachineParts parts(false, nullptr, nullptr, false);
        EXPECT_FALSE(parts.InSimulation());
        EXPECT_TRUE(IsA<NVacuum_RevA>(parts.GetVacuum()));
        EXPECT_TRUE(IsA<NOperatorDoor_RevA>(parts.GetOperatorDoor()));
        NPart* mister = parts.FindPart("MISTER");
        const std::string got = !mister ? "none" : IsA<NMister_RevA>(mister) ? "hardware" : "simulated";
        EXPECT_EQ(got, c.expected);
        if (!mister) {
            EXPECT_EQ(KeyAndTextOf([&] { parts.GetMister(); }),
                      "NO_MISTER: No valid mister revision defined in machine.xml");
        }
    }
}

TEST(MachineParts, OneSimulatedPartOnARealMachine)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "Sim"}, {"OperatorDoor_Rev", "A"}});
    NMachineParts parts(false, nullptr, nullptr, false);
    EXPECT_TRUE(IsA<NLensClamp_Simulated>(parts.GetLensClamp()));
    EXPECT_TRUE(IsA<NSafety_RevA>(parts.GetSafety()));
    EXPECT_TRUE(IsA<NOperatorDoor_RevA>(parts.GetOperatorDoor()));
    // The hardware parts watch the one daemon watch.
    EXPECT_EQ(static_cast<NSafety_RevA*>(parts.GetSafety())->GetLink().GetDaemonWatch(), &parts.GetDaemonWatch());
    EXPECT_EQ(parts.GetOperatorDoor()->GetLink().GetDaemonWatch(), &parts.GetDaemonWatch());
}

TEST(MachineParts, GettersOfMissingPartsRaiseTheirErrors)
{
    MachineFolder folder;
    folder.WriteRealMachine({});
    NMachineParts parts(false, nullptr, nullptr, false);
    ASSERT_EQ(parts.GetAllParts().size(), 2u); // the barcode reader and the part tester have no revision
    parts.PrepareForShutdown();
    EXPECT_NE(parts.GetBarcodeReader(), nullptr);
    EXPECT_NE(parts.GetPartTester(), nullptr);
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { parts.GetOperatorDoor(); }, "NO_OPERATOR_DOOR: No valid operator revision defined in machine.xml"},
        {[&] { parts.GetLensClamp(); }, "NO_LENS_CLAMP: No valid lens clamp revision defined in machine.xml"},
        {[&] { parts.GetSafety(); }, "NO_SAFETY: No valid safety revision defined in machine.xml"},
        {[&] { parts.GetVacuum(); }, "NO_VACUUM: No valid vacuum revision defined in machine.xml"},
        {[&] { parts.GetPart("PROBE", "NO_PROBE"); }, "NO_PROBE: No valid probe revision defined in machine.xml"},
        {[&] { parts.GetPart("XZBC AXES", "NO_MULTI_AXIS"); },
         "NO_MULTI_AXIS: No valid multi-axis part available in the machine."},
        {[&] { parts.GetPart("DRILL", "NO_AUX_SPINDLE"); },
         "NO_AUX_SPINDLE: No valid aux. spindle revision defined in machine.xml"},
        {[&] { parts.GetPart("NO SUCH TESTER", "NO_PART_TESTER"); }, "NO_PART_TESTER: Part tester doesn't exist"},
        {[&] { parts.GetAuxSpindle(); }, "NO_AUX_SPINDLE: No valid aux. spindle revision defined in machine.xml"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(KeyAndTextOf(call), expected);
}

TEST(MachineParts, CreationEndsAtAKeyedErrorAndAnEmptyContainerStillWorks)
{
    // A door without the safety circuit's 24 V flag cannot be built: the
    // creation ends there, before any part exists.
    MachineFolder folder;
    folder.WriteRealMachine({{"OperatorDoor_Rev", "A"}, {"Mister_Rev", "A"}});
    NMachineParts parts(false, nullptr, nullptr, false);
    EXPECT_TRUE(parts.GetAllParts().empty());
    EXPECT_EQ(KeyAndTextOf([&] { parts.GetMister(); }), "NO_MISTER: No valid mister revision defined in machine.xml");
    // Neither a division by zero nor an update.
    EXPECT_EQ(parts.GetSlowInterval(false), 500u);
    NMachineParts::UpdateLoopState state;
    parts.UpdatePass(state);
    // A stop of an empty machine still completes.
    EXPECT_TRUE(parts.Stop(nullptr, false));
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::STOPPED);
}

TEST(MachineParts, SlowIntervalIsTheSweepShared)
{
    MachineFolder folder;
    folder.WriteRealMachine({});
    NMachineParts parts(false, nullptr, nullptr, false);
    for (int i = 0; i < 13; ++i) // and the barcode reader and the part tester
        parts.AddPartIfCreated(new UpdatePart("P" + std::to_string(i)));
    parts.AddPartIfCreated(nullptr);
    EXPECT_EQ(parts.GetAllParts().size(), 15u);
    EXPECT_EQ(parts.GetSlowInterval(false), 33u);
    EXPECT_EQ(parts.GetSlowInterval(true), 333u);
}

class UpdateLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteRealMachine({{"OperatorDoor_Rev", "A"}}); // no part at all
        parts = std::make_unique<NMachineParts>(false, nullptr, nullptr, false);
        for (const char* uid : {"A", "B", "SPINDLE", "D"}) {
            auto* part = new UpdatePart(uid);
            list.push_back(part);
            parts->AddPartIfCreated(part);
        }
        parts->SetTickSource(clock.Source());
        parts->SetProfileRunningSource([this] { return profile.load(); });
        state.nextFast = state.nextSlow = clock.now;
        NLog::mMinLogLevel = 7;
    }

    MachineFolder folder;
    CoreTest::FakeClock clock;
    std::atomic<bool> profile{false};
    std::unique_ptr<NMachineParts> parts;
    std::vector<UpdatePart*> list;
    NMachineParts::UpdateLoopState state;
};

TEST_F(UpdateLoop, FastEvery200MsAndOneSlowUpdatePerSlot)
{
    // 4 parts: a slot is 125 ms.
    parts->UpdatePass(state);
    EXPECT_EQ(list[0]->fast.load(), 1);
    EXPECT_EQ(list[3]->fast.load(), 1);
    EXPECT_EQ(list[0]->slow.load(), 1);
    EXPECT_EQ(list[1]->slow.load(), 0);

    clock.now += 100; // neither due
    parts->UpdatePass(state);
    EXPECT_EQ(list[0]->fast.load(), 1);
    EXPECT_EQ(list[1]->slow.load(), 0);

    clock.now += 25; // slot due, fast not
    parts->UpdatePass(state);
    EXPECT_EQ(list[1]->slow.load(), 1);
    EXPECT_EQ(list[0]->fast.load(), 1);

    clock.now += 75; // 200 ms: fast due
    parts->UpdatePass(state);
    EXPECT_EQ(list[2]->fast.load(), 2);

    // Passes every 10 ms: the slots come at 1250 (SPINDLE), 1380 (D) and
    // 1510 (A again): each part once per sweep, in turn.
    for (int i = 0; i < 40; ++i) {
        clock.now += 10;
        parts->UpdatePass(state);
    }
    EXPECT_EQ(list[0]->slow.load(), 2);
    EXPECT_EQ(list[1]->slow.load(), 1);
    EXPECT_EQ(list[2]->slow.load(), 1);
    EXPECT_EQ(list[3]->slow.load(), 1);
    EXPECT_EQ(list[0]->fast.load(), 4); // 1000, 1200, 1400, 1600
}

TEST_F(UpdateLoop, AnIdlePartHandsItsSlotOnAtOnce)
{
    list[0]->slowResult = false;
    list[1]->slowResult = false;
    parts->UpdatePass(state); // A did nothing
    clock.now += 10;
    parts->UpdatePass(state); // B at once, also nothing
    clock.now += 10;
    parts->UpdatePass(state); // SPINDLE at once
    EXPECT_EQ(list[1]->slow.load(), 1);
    EXPECT_EQ(list[2]->slow.load(), 1);
    clock.now += 10;
    parts->UpdatePass(state); // D waits for its slot
    EXPECT_EQ(list[3]->slow.load(), 0);
}

TEST_F(UpdateLoop, AProfileStretchesTheSweepAndPartsHearOfIt)
{
    profile = true;
    parts->UpdatePass(state);
    EXPECT_TRUE(list[0]->lastRunning.load());
    clock.now += 1000; // 1250 ms slots
    parts->UpdatePass(state);
    EXPECT_EQ(list[1]->slow.load(), 0);
    clock.now += 250;
    parts->UpdatePass(state);
    EXPECT_EQ(list[1]->slow.load(), 1);
    // The profile ends: a next slot far in the future is pulled in.
    profile = false;
    clock.now += 10;
    parts->UpdatePass(state);
    EXPECT_EQ(list[2]->slow.load(), 1);
}

TEST_F(UpdateLoop, FailingUpdatesAreLoggedAndTheOthersGoOn)
{
    list[0]->fastThrows = true;
    list[0]->slowThrows = true;
    parts->UpdatePass(state);
    EXPECT_EQ(list[1]->fast.load(), 1);
    clock.now += 125;
    parts->UpdatePass(state);
    EXPECT_EQ(list[1]->slow.load(), 1);
    const std::string log = CoreTest::ReadLog(NLog::LOG_MACHINE);
    EXPECT_NE(log.find("Failed to perform a fast update on part A with error:"), std::string::npos);
    EXPECT_NE(log.find("Failed to perform a slow update on part A with error:"), std::string::npos);
}

TEST_F(UpdateLoop, LateSlowUpdatesAreLogged)
{
    // The slot of A ends at 1125; A takes 40 ms beyond it: late. SPINDLE
    // takes 150 ms beyond its slot: within its allowance.
    list[0]->onSlow = [this] { clock.now += 125 + 40; };
    list[1]->slowResult = false; // hands on to SPINDLE at once
    list[2]->onSlow = [this] { clock.now += 125 + 150; };
    parts->UpdatePass(state);
    clock.now += 10;
    parts->UpdatePass(state);
    parts->UpdatePass(state);
    EXPECT_EQ(list[2]->slow.load(), 1);
    const std::string log = CoreTest::ReadLog(NLog::LOG_BLOCKLESS);
    EXPECT_EQ(CoreTest::CountOf(log, "SlowUpdate of A Took Longer than Update Interval  by (40 ms) (125 ms)"), 1u);
    EXPECT_EQ(CoreTest::CountOf(log, "SlowUpdate of SPINDLE"), 0u);
}

TEST(MachineParts, UpdateThreadWaitsForPermissionAndEndsWithTheContainer)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"OperatorDoor_Rev", "A"}}); // no part at all
    auto parts = std::make_unique<NMachineParts>(false, nullptr, nullptr, false);
    auto* part = new UpdatePart("P");
    parts->AddPartIfCreated(part);
    parts->Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(part->fast.load(), 0);
    parts->AllowIoUpdates();
    ASSERT_TRUE(WaitUntil([&] { return part->fast.load() >= 2 && part->slow.load() >= 2; }, 10000));
    // A hang guard: the thread ends with the container.
    const auto start = std::chrono::steady_clock::now();
    parts.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
}

class Stops : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteMachineXml({});
        parts = std::make_unique<NMachineParts>(true, nullptr, &scheduler, false);
        scheduler.Resume();
    }
    bool StopRequested(NPart* part)
    {
        for (NPartCommand* command : part->GetAllCommands())
            if (!command->IsStopRequested())
                return false;
        return !part->GetAllCommands().empty();
    }

    MachineFolder folder;
    NScheduler scheduler{nullptr, true};
    std::unique_ptr<NMachineParts> parts;
};

TEST_F(Stops, KeepFlagLeavesDoorAndClampRunning)
{
    NWException reason("reason");
    EXPECT_TRUE(parts->Stop(&reason, true));
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(StopRequested(parts->GetSafety()));
    EXPECT_TRUE(StopRequested(parts->GetMister()));
    EXPECT_TRUE(StopRequested(parts->GetVacuum()));
    EXPECT_FALSE(StopRequested(parts->GetOperatorDoor()));
    EXPECT_FALSE(StopRequested(parts->GetLensClamp()));

    parts->ClearStopRequest();
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
    EXPECT_FALSE(StopRequested(parts->GetSafety()));

    EXPECT_TRUE(parts->Stop(nullptr, false));
    for (NPart* part : parts->GetAllParts()) {
        if (!part->GetAllCommands().empty()) { // the XZC axes own no command
            EXPECT_TRUE(StopRequested(part)) << part->GetUID();
        }
    }
}

TEST_F(Stops, AStopFromAnyThreadStopsTheMachine)
{
    std::atomic<bool> result{false};
    std::thread other([&] { result = parts->StopFromThread(nullptr); });
    other.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(StopRequested(parts->GetOperatorDoor()));

    // From the scheduler thread itself it neither deadlocks nor times out.
    parts->ClearStopRequest();
    struct StopTask : NSchedulerTask {
        explicit StopTask(NMachineParts* p) : NSchedulerTask("T"), parts(p) {}
        void Execute() override { ok = parts->StopFromThread(nullptr); }
        NMachineParts* parts;
        std::atomic<bool> ok{false};
    };
    auto* task = new StopTask(parts.get());
    auto handle = scheduler.Schedule(task);
    const auto start = std::chrono::steady_clock::now();
    scheduler.WaitForExecution(handle, 30000);
    // A hang guard: a stop that waited for its own scheduler would never end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20000));
    EXPECT_TRUE(task->ok.load());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
}

TEST_F(Stops, OnlyACuttingProfileBacksTheXAxisOffBeforeTheStop)
{
    NAxisPart* x = parts->GetAxis_X();
    x->GetActualPosition().SetValue(20.0);
    parts->SetProfileRunningSource([] { return true; });
    EXPECT_TRUE(parts->StopFromThread(nullptr));
    EXPECT_DOUBLE_EQ(x->GetTargetPosition().GetValue(), 22.0);
    EXPECT_NEAR(x->GetActualPosition().GetValue(), 22.0, 1e-9); // moved there before the stop
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(StopRequested(x));

    // The drill engaged on the lens: the profile is only stopped.
    parts->ClearStopRequest();
    parts->GetAuxSpindle()->mIsEngaged.SetValue(true);
    x->GetActualPosition().SetValue(20.0);
    EXPECT_TRUE(parts->StopFromThread(nullptr));
    EXPECT_DOUBLE_EQ(x->GetTargetPosition().GetValue(), 22.0);
    EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 20.0);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(StopRequested(parts->GetAuxSpindle()));
    parts->GetAuxSpindle()->mIsEngaged.SetValue(false);
    x->GetTargetPosition().SetValue(22.0);

    // Without a running profile there is nothing to lift.
    parts->ClearStopRequest();
    parts->SetProfileRunningSource([] { return false; });
    x->GetActualPosition().SetValue(30.0);
    EXPECT_TRUE(parts->StopFromThread(nullptr));
    EXPECT_DOUBLE_EQ(x->GetTargetPosition().GetValue(), 22.0);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);

    // A probing profile (the probe armed its fall-off watch) is only stopped:
    // the tip rests on the lens, no tool cuts into it.
    parts->ClearStopRequest();
    parts->SetProfileRunningSource([] { return true; });
    parts->GetProbe()->mFallOffWatch = true;
    EXPECT_TRUE(parts->StopFromThread(nullptr));
    EXPECT_DOUBLE_EQ(x->GetTargetPosition().GetValue(), 22.0);
    EXPECT_DOUBLE_EQ(x->GetActualPosition().GetValue(), 30.0);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(StopRequested(parts->GetProbe()));
    EXPECT_TRUE(StopRequested(parts->GetSpindle()));
}

TEST(MachinePartsStop, ABusySchedulerDoesNotDelayTheStop)
{
    // A scheduler that takes no task (not running, or busy with a long one):
    // the stop is done on the caller's thread at once, a cutting profile's
    // back-off included, and nothing is left waiting in its list.
    MachineFolder folder;
    folder.WriteMachineXml({});
    NScheduler idle(nullptr, true); // not running
    NMachineParts waiting(true, nullptr, &idle, false);
    NAxisPart* x = waiting.GetAxis_X();
    x->GetActualPosition().SetValue(20.0);
    waiting.SetProfileRunningSource([] { return true; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waiting.StopFromThread(nullptr));
    // A hang guard: the idle scheduler never takes a task.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
    EXPECT_EQ(waiting.GetMachineState(), NMachineParts::STOPPED);
    EXPECT_DOUBLE_EQ(x->GetTargetPosition().GetValue(), 22.0);
    for (NPart* part : {static_cast<NPart*>(waiting.GetSpindle()), static_cast<NPart*>(waiting.GetMotionSystem())})
        for (NPartCommand* command : part->GetAllCommands())
            EXPECT_TRUE(command->IsStopRequested()) << part->GetUID();
    EXPECT_FALSE(idle.HasTasksScheduled());
}

// The operator's stop comes on a thread that never talked to the drives
// (the motion library's channels are per thread): it must still reach them,
// stopping a profile the drives are running.
TEST(MachinePartsStop, AStopFromAThreadNewToTheDrivesStopsThem)
{
    MachineFolder folder;
    for (const char* board : {"Y", "X", "C"})
        for (const char* suffix : {"", "_FH"})
            folder.WriteFile(std::string("technosoft/") + board + "_Axis" + suffix + ".t.zip", "simulated setup");
    folder.WriteRealMachine({{"SimulatedHardware", "true"}, {"Spindle_Rev", "Sim"}, {"Probe_Rev", "Sim"}});
    NTmlSimulation& sim = NTmlSimulation::Instance();
    sim.Reset();
    {
        NMachineHardwareInterface hardware;
        NMachineParts parts(false, &hardware, nullptr, false, NSimulatedHardware::Maker());
        ASSERT_FALSE(parts.InSimulation());
        // The machine's own threads talk to the drives; one starts a profile.
        std::thread([&] {
            hardware.InitCommunication();
            ASSERT_TRUE(TS_SelectAxis(3));
            ASSERT_TRUE(TS_Power(1));
            ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 0, 0));
            ASSERT_TRUE(TS_Execute("MODE PVT"));
            ASSERT_TRUE(TS_SendPVTFirstPoint(0, 0.0, 1000, 0, 0, 0, -1, 1));
            ASSERT_TRUE(TS_SendPVTPoint(5000, 1.0, 1000, 1));
            ASSERT_TRUE(TS_Execute("UPD"));
        }).join();
        ASSERT_TRUE(sim.IsPvtRunning(3));

        std::atomic<bool> stopped{false};
        std::thread operatorThread([&] { stopped = parts.StopFromThread(nullptr); });
        operatorThread.join();
        EXPECT_TRUE(stopped.load());
        for (uint8_t drive : {3, 4, 2})
            EXPECT_EQ(sim.GetCalledFunctions(drive), std::vector<std::string>{"fctStopAxis"}) << int(drive);
        EXPECT_FALSE(sim.IsPvtRunning(3)) << "the drive still runs the profile";
        EXPECT_EQ(sim.GetPvtBufferCount(3), 0u);
    }
    sim.Reset();
}

TEST(MachinePartsStop, MissingDoorAndClampDoNotKeepTheRestFromStopping)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"Vacuum_Rev", "A"}});
    NMachineParts parts(false, nullptr, nullptr, false);
    EXPECT_TRUE(parts.Stop(nullptr, true));
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(parts.GetSafety()->mCommandReset->IsStopRequested());
    parts.ClearStopRequest();
    EXPECT_TRUE(parts.StopFromThread(nullptr)); // no scheduler: on this thread
    EXPECT_TRUE(parts.GetVacuum()->mCommandTurnOn->IsStopRequested());

    // Nor does a missing drill, even while a profile runs.
    parts.ClearStopRequest();
    parts.SetProfileRunningSource([] { return true; });
    EXPECT_EQ(parts.FindPart("DRILL"), nullptr);
    EXPECT_TRUE(parts.StopFromThread(nullptr));
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(parts.GetSafety()->mCommandReset->IsStopRequested());
}

TEST_F(Stops, ErrorsRebootMarksAndTheirClearing)
{
    NWException none = parts->GetErrors();
    EXPECT_EQ(none.GetErrorID().GetID().GetKey(), "MACHINE_ERROR");
    EXPECT_EQ(none.GetNumberOfErrorStacked(), 0u);
    EXPECT_FALSE(parts->IsMachineOnError());

    parts->GetVacuum()->FireError(NWException("vacuum failed"));
    parts->GetSafety()->FireError(NWException("safety failed"));
    EXPECT_TRUE(parts->IsMachineOnError());
    NWException errors = parts->GetErrors();
    ASSERT_EQ(errors.GetNumberOfErrorStacked(), 2u);
    EXPECT_EQ(errors.GetChildren()[0].GetText().Str(), "safety failed"); // part order
    EXPECT_EQ(errors.GetChildren()[1].GetText().Str(), "vacuum failed");

    EXPECT_FALSE(parts->DoesMachineNeedToReboot());
    parts->SetMachineNeedToReboot();
    EXPECT_TRUE(parts->DoesMachineNeedToReboot());

    parts->Stop(nullptr, false);
    parts->ClearStopRequest();
    EXPECT_FALSE(parts->IsMachineOnError());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
    EXPECT_TRUE(parts->DoesMachineNeedToReboot()); // stays set

    parts->SetAuxSpindleInstalled(false);
    EXPECT_EQ(parts->mDrillRevision.GetValue(), "SimulationMode");
    parts->SetAuxSpindleInstalled(true);
    EXPECT_EQ(parts->mDrillRevision.GetValue(), "A");
}


// A stop handed to the lane (by the teller or the profile worker) just
// before the operator's reset clears it: the clear waits for that stop, so
// the reset has the last word and the machine runs after it.
TEST(MachinePartsStop, AClearWaitsForAStopHandedToTheLaneBeforeIt)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"}});
    NMachineParts parts(false, nullptr, nullptr, false);
    for (int round = 0; round < 20; ++round) {
        parts.HandStop(nullptr, false);
        parts.ClearStopRequest();
        // Whatever the lane does after the clear, it has done it now.
        parts.WaitHandedStops();
        ASSERT_EQ(parts.GetMachineState(), NMachineParts::RUNNING)
            << "round " << round << ": the stop handed before the clear ran after it";
        ASSERT_FALSE(parts.GetSafety()->mCommandReset->IsStopRequested()) << "round " << round;
    }
}

// A part whose going the test sees.
class WatchedPart : public TestPart {
public:
    WatchedPart(const std::string& uid, std::atomic<bool>& gone) : TestPart(uid), mGone(gone) {}
    ~WatchedPart() override { mGone = true; }

private:
    std::atomic<bool>& mGone;
};

// As the parts go, the daemon watch's teller is telling an observer that
// takes its time and then hands the machine a stop (as the event manager's
// do): the parts wait for the teller before the stop lane ends and before
// any part goes, and the stop it handed still runs.
TEST(MachinePartsTeardown, TheTellerEndsBeforeTheStopLaneAndThePartsGo)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"}});
    NLog::mMinLogLevel = 7;
    auto stops = [] { return CoreTest::CountOf(CoreTest::ReadLog(NLog::LOG_MACHINE), "Stop requested"); };
    std::promise<void> letGo;
    std::shared_future<void> go = letGo.get_future().share();
    std::atomic<bool> armed{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> partGone{false};
    std::atomic<bool> partGoneWhileTold{false};
    NMachineParts* machine = nullptr;
    struct Held : NUtils::NObserver {
        std::function<void()> onChange;
        void UpdateObserver(NUtils::NObservable*, void*) override { onChange(); }
    } held;
    held.onChange = [&] {
        if (!armed.exchange(false))
            return;
        holding = true;
        go.wait();
        partGoneWhileTold = partGone.load();
        if (!partGoneWhileTold)
            machine->HandStop(nullptr, false);
    };
    auto parts = std::make_unique<NMachineParts>(false, nullptr, nullptr, false);
    machine = parts.get();
    parts->AddPartIfCreated(new WatchedPart("LAST", partGone));
    NIoDaemonWatch& watch = parts->GetDaemonWatch();
    watch.GetGoneFlag().AddObserver(&held);
    watch.WaitTold();
    const size_t before = stops();
    armed = true;
    watch.GetGroup("kv4")->GetValue("currentState")->ReceiveFromRemote("RUNNING", DataReceipt{});
    EXPECT_TRUE(WaitUntil([&] { return holding.load(); }, 10000)) << "the gone flag was not told";

    std::thread going([&] { parts.reset(); });
    // Parts that went on without the teller would be gone by now (a sound
    // teardown waits however long this is).
    WaitUntil([&] { return partGone.load(); }, 500);
    letGo.set_value();
    going.join();
    EXPECT_FALSE(partGoneWhileTold) << "a part went while the teller still told";
    EXPECT_EQ(stops(), before + 1) << "the stop handed by the last telling did not run";
}

} // namespace
