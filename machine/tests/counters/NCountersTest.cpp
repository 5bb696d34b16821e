// Usage counters: their files on a fresh installation and after a restart,
// a scripted sequence of jobs, the warning and error thresholds, the
// material timers and resets, and counts at the top of their range.

#include "CounterFixtures.h"

#include "job/tray/NTray.h"
#include "machine/files/NSafeFileName.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

using namespace CounterTest;

namespace {

// Takes the counters through first starts, restarts, jobs, stops and removals, and checks both the
// values in memory and the XML files left behind. Where a restart matters, one set of counters is
// destroyed in an inner block and a second one is built over the same folder, so the second knows
// only what the files hold. Time is the fixture's mNow, moved by hand between the start and the
// end of a phase or material cycle. KeyRaisedBy turns the error an action raises into its key, or
// into an empty string if nothing was raised.
std::string KeyRaisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const NUtils::NWException& e) {
        return e.GetErrorID().GetID().GetKey();
    }
    return "";
}

} // namespace

TEST_F(CountersTest, FreshInstallationStartsTheFilesFromTheFactoryAndTheLibrary)
{
    {
        // The inner block is the first run of the program; its counters are gone before the second
        // set is built below.
        auto counters = MakeCounters();
        NMachineCounters& machine = counters->GetMachineCounters();
        ASSERT_EQ(machine.GetNbrOfCounters(), 3u);
        struct Expected {
            const char* id;
            bool hidden;
            int count;
            int life;
        };
        // Building the counters already counts as a start, so software_start stands at 1 while the
        // two others begin at 0. Its limit of 0 makes it count as over the limit, but it is
        // hidden.
        const Expected expected[] = {{"software_start", true, 1, 0}, {"probe", false, 0, 2000},
                                     {"vacuum_bag", false, 0, 300}};
        for (unsigned i = 0; i < 3; ++i) {
            NPartCounter* counter = machine.GetCounter(i);
            EXPECT_EQ(counter->GetId(), expected[i].id);
            EXPECT_EQ(counter->IsHidden(), expected[i].hidden) << expected[i].id;
            EXPECT_EQ(counter->GetCounterParam().GetValue(), expected[i].count) << expected[i].id;
            EXPECT_EQ(counter->GetLifeParam().GetValue(), expected[i].life) << expected[i].id;
            EXPECT_DOUBLE_EQ(counter->GetWarningParam().GetValue(), 0.9) << expected[i].id;
        }
        // The two shortcuts must return the same objects as the lookup by id, so that a count made
        // through one is seen through the other.
        EXPECT_EQ(counters->GetProbeCounter(), machine.GetCounter("probe"));
        EXPECT_EQ(counters->GetVacuumCounter(), machine.GetCounter("vacuum_bag"));

        // One entry per library material, all at 0, written at once.
        NMaterialCounterList& materials = counters->GetMaterialCounters();
        ASSERT_EQ(materials.GetNbrOfCounters(), 3u);
        // The file is read before any save call, which shows that building the counters has
        // already written it.
        const std::string file = Read("setup/materials.counters.xml");
        for (const char* name : {"CR-39", "Poly", "Trivex"}) {
            NMaterialCounter* counter = materials.GetMaterialCounter(name);
            EXPECT_EQ(counter->GetFullCountParam()->GetValue(), 0);
            EXPECT_NE(file.find(std::string("<Name>") + name + "</Name>"), std::string::npos) << name;
        }
        // The average and the reset value are not stored. The average is worked out again on
        // loading, from the total time and the full count.
        EXPECT_EQ(file.find("<AvgTime>"), std::string::npos);
        EXPECT_EQ(file.find("<Reset>"), std::string::npos);
        EXPECT_NE(file.find("<crc>"), std::string::npos);

        // The lifetimes are a copy of the factory file.
        NToolLifeTimeList& lifeTimes = counters->GetToolLifeTimes();
        // At this point only the factory file in defaults exists from the fixture; the copy in
        // setup comes from building the counters.
        ASSERT_EQ(lifeTimes.GetNumberOfLifeTime(), 2u);
        EXPECT_EQ(lifeTimes.GetToolLifeTime("WHEEL")->GetLifeTime()->GetValue(), 100);
        EXPECT_EQ(lifeTimes.GetToolLifeTime("GROOVER")->GetLifeTime()->GetValue(), 50);
        const std::string lifeFile = Read("setup/toolsLifeTime.xml");
        EXPECT_NE(lifeFile.find("<name>WHEEL</name>"), std::string::npos);
        EXPECT_NE(lifeFile.find("<lifeTime>50</lifeTime>"), std::string::npos);

        counters->StartProbePhase();
        // This save goes through NSetupSystem, while the fixture's AutoSave goes through
        // NDynamicSetupSystem. It runs while the counters still exist.
        NUtils::NSetupSystem::Save(true);
    }
    const std::string machineFile = Read("setup/machine.counters.xml");
    EXPECT_NE(machineFile.find("<software_start>"), std::string::npos);
    EXPECT_NE(machineFile.find("<vacuum_bag>"), std::string::npos);

    // The next start reads what the first one left and counts itself.
    auto counters = MakeCounters();
    // One start from the first run and one from this run make 2. The probe count is only read
    // back, so it stays at the 1 of the single probe phase.
    EXPECT_EQ(counters->GetMachineCounters().GetCounter("software_start")->GetCounterParam().GetValue(), 2);
    EXPECT_EQ(counters->GetProbeCounter()->GetCounterParam().GetValue(), 1);
    // An unknown machine counter is an error. Tool counters, material counters and lifetimes
    // behave differently: they are created when somebody asks for a new name.
    EXPECT_EQ(KeyRaisedBy([&] { counters->GetMachineCounters().GetCounter("spindle"); }), "ERR_UNKNOWN_COUNTER");
    // The check above has already shown that this call raises, so the block here only looks at the
    // text, which must name the counter asked for.
    try {
        counters->GetMachineCounters().GetCounter("spindle");
    } catch (const NUtils::NWException& e) {
        EXPECT_NE(e.GetText().Str().find("machine counter: spindle"), std::string::npos) << e.GetText().Str();
    }
    // With three counters the last index is 2. The lookup by index throws std::out_of_range and
    // not the NWException of the lookup by id.
    EXPECT_THROW(counters->GetMachineCounters().GetCounter(3u), std::out_of_range);
}

TEST_F(CountersTest, MachineCountersWarnAndStopAtTheirShareOfTheLimit)
{
    // Machine counters need neither the tool store nor the library, so both are left out.
    auto counters = MakeCounters(false, false);
    struct Case {
        const char* id;
        int count;
        bool warning;
        bool error;
    };
    // Warning starts at 0.9 of the limit and error at the limit itself, both points included: 300
    // gives 270 and 300, 2000 gives 1800 and 2000. A counter in error still warns.
    const Case cases[] = {
        {"vacuum_bag", 269, false, false}, {"vacuum_bag", 270, true, false}, {"vacuum_bag", 299, true, false},
        {"vacuum_bag", 300, true, true},   {"probe", 1799, false, false},    {"probe", 1800, true, false},
        {"probe", 2000, true, true},
    };
    for (const Case& c : cases) {
        NPartCounter* counter = counters->GetMachineCounters().GetCounter(c.id);
        counter->GetCounterParam().SetValue(c.count);
        EXPECT_EQ(counter->IsWarning(), c.warning) << c.id << " " << c.count;
        EXPECT_EQ(counter->IsError(), c.error) << c.id << " " << c.count;
    }
    // A limit edited out of its range falls back to the factory limit.
    NPartCounter* vacuum = counters->GetVacuumCounter();
    vacuum->GetLifeParam().SetValue(2000000);
    EXPECT_EQ(vacuum->GetLifeParam().GetValue(), 300);
    // A limit inside the range is kept as entered. The count goes back to 0 so that the three
    // ended cycles can be read off directly.
    vacuum->GetLifeParam().SetValue(500);
    vacuum->GetCounterParam().SetValue(0);
    for (int i = 0; i < 3; ++i)
        counters->CycleEnded();
    EXPECT_EQ(vacuum->GetCounterParam().GetValue(), 3);
}

TEST_F(CountersTest, CountsStopAtTheTopOfTheirRangeInsteadOfFallingToZero)
{
    // A count stored above its range reads as the top of the range.
    mFolder.WriteFile("setup/machine.counters.xml",
                      "<?xml version=\"1.0\"?>\n<root><counters><probe><counter valid=\"yes\" empty=\"no\">1000005"
                      "</counter></probe></counters></root>\n");
    WriteToolStore();
    auto counters = MakeCounters();
    NPartCounter* probe = counters->GetProbeCounter();
    // Reading the stored count as 0 would hide that the probe is far beyond its limit of 2000;
    // held at the top, it still reports the error.
    EXPECT_EQ(probe->GetCounterParam().GetValue(), NPartCounter::kMaxCount);
    EXPECT_TRUE(probe->IsError());

    NPartCounter* vacuum = counters->GetVacuumCounter();
    // One below the top: the first ended cycle reaches it, and the second must leave both the
    // value and its validity as they are.
    vacuum->GetCounterParam().SetValue(NPartCounter::kMaxCount - 1);
    counters->CycleEnded();
    counters->CycleEnded();
    EXPECT_TRUE(vacuum->GetCounterParam().IsValid());
    EXPECT_EQ(vacuum->GetCounterParam().GetValue(), NPartCounter::kMaxCount);

    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    wheel->GetCycleCounterParam()->SetValue(NToolCounter::kMaxCycles);
    // Cycles and minutes are held separately. The cycle count is full and stays, while the minutes
    // still grow from 0 to 1.0.
    wheel->IncrementCycle(1, 1.0);
    EXPECT_EQ(wheel->GetCycleCounterParam()->GetValue(), NToolCounter::kMaxCycles);
    EXPECT_DOUBLE_EQ(wheel->GetDurationParam()->GetValue(), 1.0);

    NMaterialCounter* poly = counters->GetMaterialCounters().GetMaterialCounter("Poly");
    // Adding 1 to INT_MAX would overflow a signed int, which is undefined in C++, so the count
    // must stop before the addition. The 10000 ms are still added as 10 seconds.
    poly->GetFullCountParam()->SetValue(INT_MAX);
    poly->StartCycle(false);
    mNow += 10000;
    poly->StopCycle();
    EXPECT_EQ(poly->GetFullCountParam()->GetValue(), INT_MAX);
    EXPECT_DOUBLE_EQ(poly->GetTotalTimeParam()->GetValue(), 10.0);
}

TEST_F(CountersTest, AScriptedDayOfJobsCountsToolsOncePerProcessAndReachesTheFiles)
{
    WriteToolStore();
    NTool* wheelA = ToolByName("ROUGH", "Wheel A");
    NTool* wheelB = ToolByName("ROUGH", "Wheel B");
    NTool* plain = ToolByName("ROUGH", "Plain");
    NTool* groover = ToolByName("DRILLS", "Groover 1");
    // This tool has a counter id that exists but belongs to no assembly of the store. A matching
    // id alone must not add anything to WHEEL.
    NCylinderTool stranger("Not in the store");
    stranger.SetToolCounterID("WHEEL");
    const std::string roughFile = "setup/toolstore/ROUGH 1001.counters.xml";
    {
        auto counters = MakeCounters();
        // Runs one complete phase. The clock has to move between the two calls, because the booked
        // minutes are the time between start and end.
        auto phase = [&](NTool* tool, uint64_t ms) {
            counters->StartSpindlePhase(nullptr, tool, "phase");
            mNow += ms;
            counters->EndSpindlePhase(nullptr, tool, "phase");
        };

        // Before the first edging process of this run nothing is counted
        // (the counter comes into being, at 0, and is not written yet).
        phase(wheelA, 60000);
        NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
        EXPECT_EQ(wheel->GetCycleCounterParam()->GetValue(), 0);
        EXPECT_DOUBLE_EQ(wheel->GetDurationParam()->GetValue(), 0.0);
        EXPECT_FALSE(mFolder.Exists(roughFile));

        // CycleStarted opens a process. Within one process a counter takes a single booking, from
        // the first phase that ends with it, however many tools share the counter.
        counters->CycleStarted();
        counters->StartProbePhase();
        counters->AddCounterIfNeeded(wheelA);
        EXPECT_TRUE(mFolder.Exists(roughFile)); // written at once
        phase(wheelA, 90000); // 1.5 minutes
        phase(wheelB, 30000); // same counter, same process: nothing
        phase(plain, 30000);  // no counter id
        phase(&stranger, 30000);
        phase(groover, 12000);
        counters->CycleEnded();

        counters->CycleStarted();
        phase(wheelB, 60000);
        counters->CycleEnded();

        // WHEEL was used in two processes, so it has 2 cycles. Its minutes are 1.5 from the 90000
        // ms of Wheel A and 1.0 from the 60000 ms of the second process. The 30000 ms of Wheel B
        // in the first process are left out, because WHEEL had already been counted there.
        EXPECT_EQ(wheel->GetCycleCounterParam()->GetValue(), 2);
        EXPECT_DOUBLE_EQ(wheel->GetDurationParam()->GetValue(), 2.5);
        NToolCounter* groove = counters->GetToolCounters().GetToolAssembly("DRILLS", "1003")->GetCounter("GROOVER");
        EXPECT_EQ(groove->GetCycleCounterParam()->GetValue(), 1);
        // 12000 ms are 0.2 minutes.
        EXPECT_DOUBLE_EQ(groove->GetDurationParam()->GetValue(), 0.2);
        EXPECT_EQ(counters->GetProbeCounter()->GetCounterParam().GetValue(), 1);
        EXPECT_EQ(counters->GetVacuumCounter()->GetCounterParam().GetValue(), 2);
        // Wheel A and Wheel B share one counter, and neither the tool without an id nor the
        // stranger may have added another.
        EXPECT_EQ(counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetNumberOfCounter(), 1u);

        // Each booking is in the file as the phase ends: a kill right after it loses nothing.
        EXPECT_NE(Read(roughFile).find("<cycle>2</cycle>"), std::string::npos);
        AutoSave();
        EXPECT_NE(Read(roughFile).find("<cycle>2</cycle>"), std::string::npos);
        NUtils::NSetupSystem::Save(true);
    }
    auto counters = MakeCounters();
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    EXPECT_EQ(wheel->GetCycleCounterParam()->GetValue(), 2);
    EXPECT_DOUBLE_EQ(wheel->GetDurationParam()->GetValue(), 2.5);
    EXPECT_EQ(counters->GetVacuumCounter()->GetCounterParam().GetValue(), 2);
    // The cycle numbers start again with the program: the first process of
    // this run counts.
    // A phase whose start was never told counts the cycle but no minutes.
    counters->CycleStarted();
    // Ten minutes pass before an end without a start. The cycles go from the stored 2 to 3, but
    // the minutes must stay at 2.5 and not become 12.5.
    mNow += 600000;
    counters->EndSpindlePhase(nullptr, wheelA, "");
    EXPECT_EQ(wheel->GetCycleCounterParam()->GetValue(), 3);
    EXPECT_DOUBLE_EQ(wheel->GetDurationParam()->GetValue(), 2.5);
}

// A lens stopped while its wheel cuts has used the wheel until the stop:
// the phase books the minutes it ran, once; a phase that ended normally, or
// one an earlier process left open, is not booked again by a later stop.
TEST_F(CountersTest, AStoppedPhaseBooksTheWheelTimeItRanOnce)
{
    WriteToolStore();
    NTool* wheelA = ToolByName("ROUGH", "Wheel A");
    NTool* groover = ToolByName("DRILLS", "Groover 1");
    auto counters = MakeCounters();
    NToolCounter* wheel = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
    NToolCounter* groove = counters->GetToolCounters().GetToolAssembly("DRILLS", "1003")->GetCounter("GROOVER");
    struct Totals {
        int wheelCycles;
        double wheelMinutes;
        int grooveCycles;
        double grooveMinutes;
    };
    // Reads the live counters at each call, so it gives the sums reached so far.
    auto totals = [&] {
        return Totals{wheel->GetCycleCounterParam()->GetValue(), wheel->GetDurationParam()->GetValue(),
                      groove->GetCycleCounterParam()->GetValue(), groove->GetDurationParam()->GetValue()};
    };
    struct Case {
        const char* name;
        std::function<void()> process;
        Totals after; // running totals
    };
    // The expected totals run on from case to case, so the order is fixed, and a case put in
    // between changes all those after it that follow a booking of its own.
    const Case cases[] = {
        {"stopped 45 s into the roughing",
         [&] {
             // 45000 ms are 0.75 minutes. The stop books the cycle as well as the time, just as a
             // normal end would.
             counters->CycleStarted();
             counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
             mNow += 45000;
             counters->CycleStopped();
         },
         {1, 0.75, 0, 0.0}},
        {"a second stop of the same process books nothing more",
         [&] {
             // The first stop has already closed the phase, so the further minute on the clock
             // belongs to no tool.
             mNow += 60000;
             counters->CycleStopped();
         },
         {1, 0.75, 0, 0.0}},
        {"stopped in the next phase after a finished one: only the running tool",
         [&] {
             // The roughing books its 0.5 minutes at its normal end, which brings the wheel to
             // 1.25. The stop then finds only the groover running and books its 6000 ms as 0.1
             // minutes.
             counters->CycleStarted();
             counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
             mNow += 30000;
             counters->EndSpindlePhase(nullptr, wheelA, "Roughing");
             counters->StartSpindlePhase(nullptr, groover, "Grooving");
             mNow += 6000;
             counters->CycleStopped();
         },
         {2, 1.25, 1, 0.1}},
        {"finished, then stopped in the next process before any phase",
         [&] {
             // The normal end adds 1.0 minute, 2.25 in all. The second process has no phase yet
             // when it is stopped, so the minute that passes in it is not booked to the wheel.
             counters->CycleStarted();
             counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
             mNow += 60000;
             counters->EndSpindlePhase(nullptr, wheelA, "Roughing");
             counters->CycleStarted();
             mNow += 60000;
             counters->CycleStopped();
         },
         {3, 2.25, 1, 0.1}},
        {"a phase an earlier process left open is not booked by a later stop",
         [&] {
             // The grooving phase is never ended. The next CycleStarted drops it, so neither its
             // ten minutes nor a cycle reaches the groover, and the totals stay as in the case
             // before.
             counters->CycleStarted();
             counters->StartSpindlePhase(nullptr, groover, "Grooving");
             mNow += 600000;
             counters->CycleStarted();
             mNow += 1000;
             counters->CycleStopped();
         },
         {3, 2.25, 1, 0.1}},
    };
    for (const Case& c : cases) {
        // The expectations stand in a shared loop, so the name of the case is needed to tell which
        // one failed.
        SCOPED_TRACE(c.name);
        c.process();
        const Totals now = totals();
        EXPECT_EQ(now.wheelCycles, c.after.wheelCycles);
        // Values such as 0.1 have no exact binary form, so sums of minutes are compared with a
        // small tolerance.
        EXPECT_NEAR(now.wheelMinutes, c.after.wheelMinutes, 1e-9);
        EXPECT_EQ(now.grooveCycles, c.after.grooveCycles);
        EXPECT_NEAR(now.grooveMinutes, c.after.grooveMinutes, 1e-9);
    }
    // The booked minutes reach the file as any count does.
    AutoSave();
    // Minutes are written with six decimals, so 2.25 appears as 2.250000.
    EXPECT_NE(Read("setup/toolstore/ROUGH 1001.counters.xml").find("<Duration_Minutes>2.250000</Duration_Minutes>"),
              std::string::npos)
        << Read("setup/toolstore/ROUGH 1001.counters.xml");
}

TEST_F(CountersTest, ToolLifetimesWarnAboveNinetyPercentAndStopAboveTheLifetime)
{
    auto counters = MakeCounters(false, false);
    NToolLifeTime* wheel = counters->GetToolLifeTimes().GetToolLifeTime("WHEEL");
    // NEW is in no lifetimes file; asking for it creates the entry with a lifetime of 0.
    NToolLifeTime* unknown = counters->GetToolLifeTimes().GetToolLifeTime("NEW");
    EXPECT_EQ(unknown->GetLifeTime()->GetValue(), 0);
    // A lifetime holds no count of its own. It judges the counter handed to it, so a free-standing
    // counter without assembly or file is enough here.
    NToolCounter counter("WHEEL");
    struct Case {
        NToolLifeTime* lifeTime;
        int cycles;
        bool warning;
        bool error;
    };
    // Unlike the machine counters, a lifetime must be exceeded and not just reached: of 100
    // cycles, 90 are still quiet and 91 warn, 100 only warn and 101 are an error. With a lifetime
    // of 0 an unused tool is quiet, but its first cycle is both warning and error.
    const Case cases[] = {{wheel, 90, false, false}, {wheel, 91, true, false}, {wheel, 100, true, false},
                          {wheel, 101, true, true},  {unknown, 0, false, false}, {unknown, 1, true, true}};
    for (const Case& c : cases) {
        counter.GetCycleCounterParam()->SetValue(c.cycles);
        EXPECT_EQ(c.lifeTime->IsWarning(counter), c.warning) << c.lifeTime->GetName() << " " << c.cycles;
        EXPECT_EQ(c.lifeTime->IsError(counter), c.error) << c.lifeTime->GetName() << " " << c.cycles;
    }
    // A lifetime edited outside its range reads as its factory lifetime, or 0 without one.
    wheel->GetLifeTime()->SetValue(NToolLifeTime::kMaxLifeTime + 1);
    EXPECT_EQ(wheel->GetLifeTime()->GetValue(), 100);
    unknown->GetLifeTime()->SetValue(-1);
    EXPECT_EQ(unknown->GetLifeTime()->GetValue(), 0);
}

namespace {

// The settings that decide how a material cycle is booked. The edge flag belongs to the eye of the
// frame, the others to the lens.
struct LensSetup {
    const char* material;
    bool recut;
    bool chemClipRecut;
    bool edgeChemClip;
    int recutCounter;
};

// Writes one setup to the lens and the eye of the same side. The tray is used again for case after
// case, so the material list is emptied before the new item goes in, and each flag is set even
// when it is false; otherwise the setup before would show through.
void Prepare(NJob::NTray& tray, bool right, const LensSetup& setup)
{
    NJob::NLens& lens = right ? tray.RightLens : tray.LeftLens;
    NJob::NEye& eye = right ? tray.Frame.RightEye : tray.Frame.LeftEye;
    lens.Material.ClearItems();
    lens.Material.AddItem(std::make_unique<NUtils::NListItem>(setup.material, "", 7, true));
    lens.Recut.SetValue(setup.recut);
    lens.ChemClipRecut.SetValue(setup.chemClipRecut);
    lens.RecutCounter.SetValue(setup.recutCounter);
    eye.Drill.EdgeChemClip.SetValue(setup.edgeChemClip);
}

} // namespace

TEST_F(CountersTest, MaterialCyclesCountTimesRecutsAndStops)
{
    auto counters = MakeCounters();
    NJob::NTray tray;
    enum End { FINISH, ABORT, NOTHING };
    struct Case {
        const char* what;
        LensSetup lens;
        uint64_t ms;
        End end;
        int full, recut, stop;
        double total;
    };
    // Time is booked in whole seconds, so 61.4 s give 61 and 61.5 s give 62. A finished normal
    // lens adds a full cycle and its time, a stopped one only a stop. A recut adds one recut,
    // finished or stopped, and no time, but nothing if the recut counter of the lens is already
    // above 0. With a clip edge the clip recut flag decides what is a recut, without one the plain
    // recut flag does.
    const Case cases[] = {
        {"timed 61.4 s", {"Poly", false, false, false, 0}, 61400, FINISH, 1, 0, 0, 61.0},
        {"timed 61.5 s", {"Poly", false, false, false, 0}, 61500, FINISH, 1, 0, 0, 62.0},
        {"timed, stopped", {"Poly", false, false, false, 0}, 30000, ABORT, 0, 0, 1, 0.0},
        {"first recut", {"Poly", true, false, false, 0}, 30000, FINISH, 0, 1, 0, 0.0},
        {"first recut, stopped", {"Poly", true, false, false, 0}, 30000, ABORT, 0, 1, 0, 0.0},
        {"recut counted before", {"Poly", true, false, false, 2}, 30000, FINISH, 0, 0, 0, 0.0},
        {"recut flag of a clip edge is no recut", {"Poly", true, false, true, 0}, 2000, FINISH, 1, 0, 0, 2.0},
        {"clip recut", {"Poly", false, true, true, 0}, 2000, FINISH, 0, 1, 0, 0.0},
        {"clip recut flag without clip edge", {"Poly", false, true, false, 0}, 2000, FINISH, 1, 0, 0, 2.0},
        {"a new material gets a counter", {"Glass", false, false, false, 0}, 1000, FINISH, 1, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        for (bool right : {true, false}) {
            NMaterialCounter* counter = counters->GetMaterialCounters().GetMaterialCounter(c.lens.material);
            // Right and left lens share the counter of their material, and so do the cases with
            // the same material. Setting 0 here clears it, so the expected numbers hold for one
            // cycle alone.
            counter->GetResetParam()->SetValue(0);
            Prepare(tray, right, c.lens);
            counters->StartMaterialCounters(&tray, right);
            mNow += c.ms;
            if (c.end == FINISH)
                counters->EndMaterialCounters(&tray, right);
            else if (c.end == ABORT)
                counters->AbortMaterialCounters(&tray, right);
            const std::string what = std::string(c.what) + (right ? " right" : " left");
            EXPECT_EQ(counter->GetFullCountParam()->GetValue(), c.full) << what;
            EXPECT_EQ(counter->GetRecutCountParam()->GetValue(), c.recut) << what;
            EXPECT_EQ(counter->GetStopCountParam()->GetValue(), c.stop) << what;
            EXPECT_DOUBLE_EQ(counter->GetTotalTimeParam()->GetValue(), c.total) << what;
            // Without a full cycle the average must be 0.0 and not the result of a division by
            // zero.
            EXPECT_DOUBLE_EQ(counter->GetAverageTimeParam()->GetValue(), c.full ? c.total / c.full : 0.0) << what;
        }
    }

    // Averages over several cycles; an end without a start changes nothing.
    NMaterialCounter* cr39 = counters->GetMaterialCounters().GetMaterialCounter("CR-39");
    Prepare(tray, true, {"CR-39", false, false, false, 0});
    // 40 and 80 seconds are 120 over 2 full cycles, an average of 60.0.
    for (uint64_t ms : {40000u, 80000u}) {
        counters->StartMaterialCounters(&tray, true);
        mNow += ms;
        counters->EndMaterialCounters(&tray, true);
    }
    counters->EndMaterialCounters(&tray, true);
    EXPECT_EQ(cr39->GetFullCountParam()->GetValue(), 2);
    EXPECT_DOUBLE_EQ(cr39->GetAverageTimeParam()->GetValue(), 60.0);

    // Reset through its value: 1 does nothing, 0 zeroes and comes back to 1.
    cr39->GetResetParam()->SetValue(1);
    EXPECT_EQ(cr39->GetFullCountParam()->GetValue(), 2);
    // The cycles above left no stops and no recuts, so both get a value by hand; otherwise the
    // zeros after the reset would say nothing about them.
    cr39->GetStopCountParam()->SetValue(4);
    cr39->GetRecutCountParam()->SetValue(5);
    cr39->GetResetParam()->SetValue(0);
    EXPECT_EQ(cr39->GetResetParam()->GetValue(), 1);
    for (NUtils::NUIIntParam* p : {cr39->GetFullCountParam(), cr39->GetRecutCountParam(), cr39->GetStopCountParam()})
        EXPECT_EQ(p->GetValue(), 0) << p->GetName();
    EXPECT_DOUBLE_EQ(cr39->GetTotalTimeParam()->GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(cr39->GetAverageTimeParam()->GetValue(), 0.0);

    // The unknown material is counted in memory only; the new one reaches the file.
    Prepare(tray, true, {"?", false, false, false, 0});
    counters->StartMaterialCounters(&tray, true);
    mNow += 5000;
    counters->EndMaterialCounters(&tray, true);
    EXPECT_EQ(counters->GetMaterialCounters().GetMaterialCounter("?")->GetFullCountParam()->GetValue(), 1);
    AutoSave();
    const std::string file = Read("setup/materials.counters.xml");
    EXPECT_EQ(file.find("<Name>?</Name>"), std::string::npos);
    // Glass is not in the library; its counter was created by the last case of the table above and
    // must be saved all the same.
    EXPECT_NE(file.find("<Name>Glass</Name>"), std::string::npos);
}

TEST_F(CountersTest, ALensWritesItsCountsAtItsEndWithoutWaitingForTheAutosave)
{
    WriteToolStore();
    NTool* wheel = ToolByName("ROUGH", "Wheel A");
    NJob::NTray tray;
    {
        auto counters = MakeCounters();
        // Here the calls are nested as for one lens: the material timer runs around the spindle
        // phase and the end of the process, and the tool counter is added before the phase that
        // uses it.
        counters->CycleStarted();
        counters->StartProbePhase();
        counters->AddCounterIfNeeded(wheel);
        Prepare(tray, true, {"Poly", false, false, false, 0});
        counters->StartMaterialCounters(&tray, true);
        counters->StartSpindlePhase(nullptr, wheel, "phase");
        mNow += 30000;
        counters->EndSpindlePhase(nullptr, wheel, "phase");
        counters->CycleEnded();
        counters->EndMaterialCounters(&tray, true);
        // The end of the lens: written now. Neither autosave runs, and the
        // counters go as a killed process's would, without saving.
        EXPECT_TRUE(counters->Save());
    }
    // The new set has nothing but the files to read from, so each 1 below must have been written
    // before the first set was destroyed.
    auto counters = MakeCounters();
    EXPECT_EQ(counters->GetVacuumCounter()->GetCounterParam().GetValue(), 1);
    EXPECT_EQ(counters->GetProbeCounter()->GetCounterParam().GetValue(), 1);
    EXPECT_EQ(counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL")
                  ->GetCycleCounterParam()->GetValue(),
              1);
    EXPECT_EQ(counters->GetMaterialCounters().GetMaterialCounter("Poly")->GetFullCountParam()->GetValue(), 1);
}

TEST_F(CountersTest, MaterialTimersKeepCountingPastFiftyDaysOfTicks)
{
    auto counters = MakeCounters();
    NMaterialCounter* poly = counters->GetMaterialCounters().GetMaterialCounter("Poly");
    // The clock starts 1000 ms below the largest 32-bit number, so the 20000 ms cross that border
    // after one second. Cut to 32 bits, the end would be smaller than the start; in 64 bits the
    // difference stays 20 seconds.
    mNow = 0xFFFFFFFFull - 1000; // the 32-bit millisecond tick would wrap during the cycle
    poly->StartCycle(false);
    mNow += 20000;
    poly->StopCycle();
    EXPECT_DOUBLE_EQ(poly->GetTotalTimeParam()->GetValue(), 20.0);
    // A timer started at tick 0 runs as well.
    mNow = 0;
    // The counter still holds the cycle from before and is cleared first.
    poly->Clear();
    poly->StartCycle(false);
    // Tick 0 is a valid start time, so it cannot double as the mark for a timer that is not
    // running.
    EXPECT_TRUE(poly->IsTimerRunning());
}

TEST_F(CountersTest, CounterFilesAreReadByEntryNameAndRefuseEntriesWithoutOne)
{
    // The file lists Poly twice with different counts, lacks Trivex from the library, and has Old,
    // which the library does not know.
    mFolder.WriteFile("setup/materials.counters.xml",
                      V2("<materialCounters>"
                         "<counters><Name>Poly</Name><FullCount>5</FullCount><TotalTime>50</TotalTime></counters>"
                         "<counters><Name>CR-39</Name><FullCount>2</FullCount></counters>"
                         "<counters><Name>Poly</Name><FullCount>9</FullCount></counters>"
                         "<counters><Name>Old</Name><StopCount>3</StopCount></counters>"
                         "</materialCounters>"));
    {
        auto counters = MakeCounters(false, true);
        NMaterialCounterList& list = counters->GetMaterialCounters();
        // The first of the two Poly entries counts, so the value is 5 and not 9. Its average comes
        // from 50 seconds over 5 cycles.
        EXPECT_EQ(list.GetMaterialCounter("Poly")->GetFullCountParam()->GetValue(), 5);
        EXPECT_DOUBLE_EQ(list.GetMaterialCounter("Poly")->GetAverageTimeParam()->GetValue(), 10.0);
        EXPECT_EQ(list.GetMaterialCounter("CR-39")->GetFullCountParam()->GetValue(), 2);
        EXPECT_EQ(list.GetMaterialCounter("Old")->GetStopCountParam()->GetValue(), 3);
        EXPECT_EQ(list.GetMaterialCounter("Trivex")->GetFullCountParam()->GetValue(), 0);
        // Poly, CR-39 and Old from the file and Trivex from the library make four; the repeated
        // Poly entry adds none.
        EXPECT_EQ(list.GetNbrOfCounters(), 4u);
        // A counter created now takes a place of its own in the file.
        list.GetMaterialCounter("Glass")->GetStopCountParam()->SetValue(7);
        // The save has to happen while the counters still exist, before the block ends.
        AutoSave();
    }
    const std::string file = Read("setup/materials.counters.xml");
    // Saving leaves the ignored second Poly entry out, so its 9 is gone from the file.
    EXPECT_EQ(file.find("<FullCount>9</FullCount>"), std::string::npos);
    {
        // Reading the file again shows that the entry added for Glass did not take the place of
        // another: Poly and Old keep their counts beside it.
        auto counters = MakeCounters(false, true);
        NMaterialCounterList& list = counters->GetMaterialCounters();
        EXPECT_EQ(list.GetMaterialCounter("Poly")->GetFullCountParam()->GetValue(), 5);
        EXPECT_EQ(list.GetMaterialCounter("Old")->GetStopCountParam()->GetValue(), 3);
        EXPECT_EQ(list.GetMaterialCounter("Glass")->GetStopCountParam()->GetValue(), 7);
    }

    mFolder.WriteFile("setup/materials.counters.xml",
                      V2("<materialCounters><counters><FullCount>5</FullCount></counters></materialCounters>"));
    // The entry is already refused while the counters are being built. ADD_FAILURE does not throw,
    // so it is reached only if the building went through without an error.
    try {
        MakeCounters(false, true);
        ADD_FAILURE() << "an entry without its name was accepted";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "NSetupGroup::GetData - name not found.");
    }
}

TEST_F(CountersTest, ToolCounterFilesStayInsideTheToolStoreAndGoWithTheirAssembly)
{
    struct Case {
        const char* id;
        const char* uid;
        const char* file;
    };
    // A file name is the id, a blank, the uid and the ending. Slashes, backslashes and line breaks
    // become underscores, so the result remains one name within the folder. Dots inside a longer
    // id stay, but an id that is just two dots becomes two underscores.
    const Case cases[] = {
        {"ROUGH", "1001", "ROUGH 1001.counters.xml"},
        {"../../../etc/x", "7", ".._.._.._etc_x 7.counters.xml"},
        {"..", "/abs", "__ _abs.counters.xml"},
        {"a\\b", "c\nd", "a_b c_d.counters.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NToolAssemblyCounters::CounterFileName(c.id, c.uid), std::string("./setup/toolstore/") + c.file)
            << c.id;
    // The id of 200 characters is cut to kMaxPartLength. The 2 is the blank plus the uid of one
    // character, and 13 is the length of the ending .counters.xml.
    EXPECT_EQ(NToolAssemblyCounters::CounterFileName(std::string(200, 'x'), "1").size(),
              std::string("./setup/toolstore/").size() + NSafeFileName::kMaxPartLength + 2 + 13);

    // This test writes no tool store, so the folder for the counter files has to be made by hand.
    std::filesystem::create_directories(mFolder.Path() / "setup/toolstore");
    auto counters = MakeCounters(false, false);
    NToolAssemblyCounters* evil = counters->GetToolCounters().GetToolAssembly("../../escape", "1");
    evil->GetCounter("WHEEL");
    evil->Save();
    EXPECT_TRUE(mFolder.Exists("setup/toolstore/.._.._escape 1.counters.xml"));
    // Taken as a path from the store folder, ../../escape would end at the top of the working
    // folder, which is why that place must stay empty.
    EXPECT_FALSE(mFolder.Exists("escape 1.counters.xml"));

    // An assembly never loaded in this run is loaded, then its file goes.
    mFolder.WriteFile("setup/toolstore/OLD 9.counters.xml",
                      V2("<toolsCounters><toolCounter><name>WHEEL</name><cycle>4</cycle></toolCounter>"
                         "</toolsCounters>"));
    counters->RemoveToolCounters("OLD", "9");
    EXPECT_FALSE(mFolder.Exists("setup/toolstore/OLD 9.counters.xml"));
    counters->RemoveToolCounters("../../escape", "1");
    EXPECT_FALSE(mFolder.Exists("setup/toolstore/.._.._escape 1.counters.xml"));
    // OLD was loaded only to be removed and must leave the list again too. An assembly still in
    // the list could be written back by the next save. The pointer evil is not used after its
    // removal.
    EXPECT_EQ(counters->GetToolCounters().GetNumberOfAssembly(), 0u);
    AutoSave(); // nothing of the removed assemblies comes back
    EXPECT_FALSE(mFolder.Exists("setup/toolstore/OLD 9.counters.xml"));
}
