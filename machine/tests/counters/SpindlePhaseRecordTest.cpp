// The wheel time of a spindle phase whose application was killed during it:
// the phase is kept on disk while it runs and booked by the next start, once;
// a phase that ended leaves nothing behind; a damaged or foreign record is
// dropped.

#include "CounterFixtures.h"

#include "nutils/system/NDiskSpace.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

using namespace CounterTest;

namespace {

namespace fs = std::filesystem;

// The counters' thread brings the record up to date this often in these tests.
constexpr std::chrono::milliseconds kQuickRecords{1};
const std::string kRecord = "setup/toolstore/spindlePhase.running";

std::string RecordText(const std::string& id, const std::string& uid, const std::string& counter,
                       const std::string& cycle, const std::string& minutes)
{
    return "spindle phase\nassembly_id=" + id + "\nassembly_uid=" + uid + "\ncounter_id=" + counter +
           "\ncycle=" + cycle + "\nminutes=" + minutes + "\nend\n";
}

// Waits until the record on disk says that many minutes: the counters' own
// thread wrote them. The time limit only guards against a hang.
void AwaitRecordedMinutes(double minutes)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        const NSpindlePhaseLeft left = NSpindlePhaseRecord::ReadLeft();
        if (left.mRecord && left.mRecord->mMinutes == minutes)
            return;
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the running phase's record never said " << minutes << " minutes";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Ends the run as a kill does: the files stay as they were at this moment,
// whatever the destruction of the counters would write or delete. The
// counters' thread may be replacing its record meanwhile: a file it renamed
// away between the listing and its copy was gone at the kill.
void Kill(std::unique_ptr<NCounters>& counters)
{
    fs::create_directory("killed");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("setup")) {
        const fs::path to = "killed" / entry.path().lexically_relative("setup");
        std::error_code error;
        if (entry.is_directory(error)) {
            fs::create_directory(to);
        } else if (!fs::copy_file(entry.path(), to, error) && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("cannot copy", entry.path(), to, error);
        }
    }
    counters.reset();
    fs::remove_all("setup");
    fs::rename("killed", "setup");
}

void ClearMachineLog()
{
    NLog::GetInstance()->WriteAll();
    NLog::ClearLog(NLog::LOG_MACHINE);
}

int MachineLogLinesWith(const std::string& text)
{
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_MACHINE));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++lines;
    return lines;
}

struct Booked {
    int cycles;
    double minutes;
};

Booked BookedOn(NCounters& counters, const std::string& id, const std::string& uid, const std::string& counterId)
{
    NToolCounter* counter = counters.GetToolCounters().GetToolAssembly(id, uid)->GetCounter(counterId);
    return {counter->GetCycleCounterParam()->GetValue(), counter->GetDurationParam()->GetValue()};
}

} // namespace

TEST_F(CountersTest, APhaseRunningWhenTheRunIsKilledIsBookedOnceByTheNextStart)
{
    WriteToolStore();
    NTool* wheelA = ToolByName("ROUGH", "Wheel A");
    NTool* groover = ToolByName("DRILLS", "Groover 1");
    ClearMachineLog();
    {
        auto counters = MakeCounters(true, true, kQuickRecords);
        counters->CycleStarted();
        counters->StartSpindlePhase(nullptr, groover, "Grooving");
        mNow += 6000;
        counters->EndSpindlePhase(nullptr, groover, "Grooving");
        AutoSave();
        // Three minutes into the roughing the application is killed.
        counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
        mNow += 180000;
        AwaitRecordedMinutes(3.0);
        Kill(counters);
    }
    {
        auto counters = MakeCounters(true, true, kQuickRecords);
        EXPECT_FALSE(mFolder.Exists(kRecord));
        Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
        EXPECT_EQ(wheel.cycles, 1);
        EXPECT_DOUBLE_EQ(wheel.minutes, 3.0);
        // This run's own first process counts on the same counter as ever...
        counters->CycleStarted();
        counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
        mNow += 60000;
        counters->EndSpindlePhase(nullptr, wheelA, "Roughing");
        wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
        EXPECT_EQ(wheel.cycles, 2);
        EXPECT_DOUBLE_EQ(wheel.minutes, 4.0);
        // ... and is in the file as it ends: a kill right after it loses nothing.
        Kill(counters);
    }
    // A third start books nothing more.
    auto counters = MakeCounters(true, true, kQuickRecords);
    const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
    EXPECT_EQ(wheel.cycles, 2);
    EXPECT_DOUBLE_EQ(wheel.minutes, 4.0);
    const Booked groove = BookedOn(*counters, "DRILLS", "1003", "GROOVER");
    EXPECT_EQ(groove.cycles, 1);
    EXPECT_DOUBLE_EQ(groove.minutes, 0.1);
    EXPECT_EQ(MachineLogLinesWith("left running by the previous run booked"), 1);
}

TEST_F(CountersTest, APhaseThatEndedLeavesNothingForTheNextStartToBook)
{
    WriteToolStore();
    NTool* wheelA = ToolByName("ROUGH", "Wheel A");
    NTool* wheelB = ToolByName("ROUGH", "Wheel B");
    NTool* plain = ToolByName("ROUGH", "Plain");
    struct Case {
        const char* name;
        // After one minute of roughing with wheel A in the run's first process.
        std::function<void(NCounters&)> then;
        Booked after; // on WHEEL at the next start, running totals
    };
    const Case cases[] = {
        {"the phase ended", [&](NCounters& c) { c.EndSpindlePhase(nullptr, wheelA, "Roughing"); }, {1, 1.0}},
        {"the process stopped", [&](NCounters& c) { c.CycleStopped(); }, {2, 2.0}},
        {"the next process forgot it", [&](NCounters& c) { c.CycleStarted(); }, {2, 2.0}},
        {"a phase of a tool without counter replaced it",
         [&](NCounters& c) { c.StartSpindlePhase(nullptr, plain, "Polishing"); },
         {2, 2.0}},
        {"the next phase, on the counter this process counted already, would count nothing",
         [&](NCounters& c) {
             c.EndSpindlePhase(nullptr, wheelA, "Roughing");
             c.StartSpindlePhase(nullptr, wheelB, "Roughing");
             mNow += 60000;
         },
         {3, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto counters = MakeCounters(true, true, kQuickRecords);
        counters->CycleStarted();
        counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
        EXPECT_TRUE(mFolder.Exists(kRecord));
        mNow += 60000;
        c.then(*counters);
        EXPECT_FALSE(mFolder.Exists(kRecord));
        EXPECT_TRUE(counters->Save());
        Kill(counters);
        counters = MakeCounters(true, true, kQuickRecords);
        const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
        EXPECT_EQ(wheel.cycles, c.after.cycles);
        EXPECT_DOUBLE_EQ(wheel.minutes, c.after.minutes);
    }
}

TEST_F(CountersTest, ARecordThatIsDamagedOrNamesWhatIsGoneIsDroppedWithoutBooking)
{
    WriteToolStore();
    const std::string whole = RecordText("ROUGH", "1001", "WHEEL", "4", "2.5");
    struct Case {
        const char* name;
        std::string record; // empty: no file
        std::string unfinishedWrite;
        Booked wheel; // booked on ROUGH's WHEEL
    };
    const Case cases[] = {
        {"a whole record", whole, "", {1, 2.5}},
        {"a whole unfinished write is the newer record", whole, RecordText("ROUGH", "1001", "WHEEL", "4", "2.75"),
         {1, 2.75}},
        {"a cut unfinished write leaves the record", whole, whole.substr(0, 40), {1, 2.5}},
        {"a cut unfinished write alone", "", whole.substr(0, 40), {0, 0.0}},
        {"empty", "\n", "", {0, 0.0}},
        {"garbage", std::string("\x01\xff<root>\0", 9), "", {0, 0.0}},
        {"cut", whole.substr(0, whole.size() - 4), "", {0, 0.0}},
        {"a line too many", whole + "minutes=1\n", "", {0, 0.0}},
        {"an unknown escape", RecordText("ROUGH", "1001", "WH\\EEL", "4", "2.5"), "", {0, 0.0}},
        {"minutes not a number", RecordText("ROUGH", "1001", "WHEEL", "4", "nan"), "", {0, 0.0}},
        {"infinite minutes", RecordText("ROUGH", "1001", "WHEEL", "4", "inf"), "", {0, 0.0}},
        {"negative minutes", RecordText("ROUGH", "1001", "WHEEL", "4", "-1"), "", {0, 0.0}},
        {"more than a day", RecordText("ROUGH", "1001", "WHEEL", "4", "1441"), "", {0, 0.0}},
        {"minutes with trailing text", RecordText("ROUGH", "1001", "WHEEL", "4", "2.5min"), "", {0, 0.0}},
        {"cycle 0", RecordText("ROUGH", "1001", "WHEEL", "0", "2.5"), "", {0, 0.0}},
        {"negative cycle", RecordText("ROUGH", "1001", "WHEEL", "-4", "2.5"), "", {0, 0.0}},
        {"an assembly the store no longer has", RecordText("GONE", "9", "WHEEL", "4", "2.5"), "", {0, 0.0}},
        {"the id of one assembly with the UID of another", RecordText("ROUGH", "1003", "WHEEL", "4", "2.5"), "",
         {0, 0.0}},
        {"a counter id no tool of the assembly has", RecordText("ROUGH", "1001", "GROOVER", "4", "2.5"), "",
         {0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"ROUGH 1001", "DRILLS 1003", "GONE 9"})
            fs::remove(std::string("setup/toolstore/") + file + ".counters.xml");
        if (!c.record.empty())
            mFolder.WriteFile(kRecord, c.record);
        if (!c.unfinishedWrite.empty())
            mFolder.WriteFile(kRecord + ".tmp", c.unfinishedWrite);
        ClearMachineLog();
        auto counters = MakeCounters();
        EXPECT_FALSE(mFolder.Exists(kRecord));
        EXPECT_FALSE(mFolder.Exists(kRecord + ".tmp"));
        const bool booked = c.wheel.cycles != 0;
        EXPECT_EQ(MachineLogLinesWith("previous run booked"), booked ? 1 : 0);
        EXPECT_EQ(MachineLogLinesWith("previous run dropped"), booked ? 0 : 1);
        const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
        EXPECT_EQ(wheel.cycles, c.wheel.cycles);
        EXPECT_DOUBLE_EQ(wheel.minutes, c.wheel.minutes);
        EXPECT_EQ(BookedOn(*counters, "DRILLS", "1003", "GROOVER").cycles, 0);
        EXPECT_FALSE(mFolder.Exists("setup/toolstore/GONE 9.counters.xml"));
    }

    // Without a tool store the record waits for a start that has one.
    mFolder.WriteFile(kRecord, whole);
    MakeCounters(false, false);
    EXPECT_TRUE(mFolder.Exists(kRecord));
    MakeCounters();
    EXPECT_FALSE(mFolder.Exists(kRecord));

    // Names with line ends and backslashes come back as they were written.
    const NSpindlePhaseRecord odd{"a\\n\\", "c\nd\r", "W=1", 7, 0.1 + 0.2};
    const auto back = NSpindlePhaseRecord::Parse(odd.Format());
    ASSERT_TRUE(back.has_value()) << odd.Format();
    EXPECT_EQ(back->mAssemblyId, odd.mAssemblyId);
    EXPECT_EQ(back->mAssemblyUid, odd.mAssemblyUid);
    EXPECT_EQ(back->mCounterId, odd.mCounterId);
    EXPECT_EQ(back->mCycleNumber, 7u);
    EXPECT_EQ(back->mMinutes, odd.mMinutes);
}

// A kill after a booking reached the counter's file and before the phase's
// record was deleted (at the end of a phase, or at the start that booked a
// phase left running) leaves a record the next start would book a second
// time: the file keeps the number the counter booked last, and a record of
// that number is dropped.
TEST_F(CountersTest, AKillBetweenTheBookingsWriteAndTheRecordsDeletionBooksThePhaseOnce)
{
    WriteToolStore();
    NTool* wheelA = ToolByName("ROUGH", "Wheel A");
    ClearMachineLog();
    std::string record;
    {
        auto counters = MakeCounters(true, true, kQuickRecords);
        counters->CycleStarted();
        counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
        mNow += 60000;
        AwaitRecordedMinutes(1.0);
        record = Read(kRecord);
        counters->EndSpindlePhase(nullptr, wheelA, "Roughing");
        Kill(counters);
        // The record's deletion never reached the disk.
        mFolder.WriteFile(kRecord, record);
    }
    {
        auto counters = MakeCounters(true, true, kQuickRecords);
        EXPECT_FALSE(mFolder.Exists(kRecord));
        const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
        EXPECT_EQ(wheel.cycles, 1);
        EXPECT_DOUBLE_EQ(wheel.minutes, 1.0);
        EXPECT_EQ(MachineLogLinesWith("already booked"), 1);
        // Killed two minutes into the next phase.
        counters->CycleStarted();
        counters->StartSpindlePhase(nullptr, wheelA, "Roughing");
        mNow += 120000;
        AwaitRecordedMinutes(2.0);
        Kill(counters);
    }
    {
        record = Read(kRecord);
        auto counters = MakeCounters(true, true, kQuickRecords);
        const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
        EXPECT_EQ(wheel.cycles, 2);
        EXPECT_DOUBLE_EQ(wheel.minutes, 3.0);
        Kill(counters);
        // Again the record's deletion, after the booking's write, never reached the disk.
        mFolder.WriteFile(kRecord, record);
    }
    auto counters = MakeCounters(true, true, kQuickRecords);
    EXPECT_FALSE(mFolder.Exists(kRecord));
    const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
    EXPECT_EQ(wheel.cycles, 2);
    EXPECT_DOUBLE_EQ(wheel.minutes, 3.0);
    EXPECT_EQ(MachineLogLinesWith("already booked"), 2);
    EXPECT_EQ(MachineLogLinesWith("left running by the previous run booked"), 1);
}

// Files of an earlier version: a counter file without the booked number
// loads with its counts, and a record without it is booked, once.
TEST_F(CountersTest, CounterFilesAndRecordsWithoutTheBookedNumberStillLoadAndBook)
{
    WriteToolStore();
    mFolder.WriteFile("setup/toolstore/ROUGH 1001.counters.xml",
                      V2("<toolsCounters><toolCounter><name>WHEEL</name><cycle>7</cycle>"
                         "<Duration_Minutes>2.5</Duration_Minutes></toolCounter></toolsCounters>"));
    mFolder.WriteFile(kRecord, RecordText("ROUGH", "1001", "WHEEL", "3", "0.5"));
    {
        auto counters = MakeCounters(true, true, kQuickRecords);
        EXPECT_FALSE(mFolder.Exists(kRecord));
        NToolCounter* counter = counters->GetToolCounters().GetToolAssembly("ROUGH", "1001")->GetCounter("WHEEL");
        EXPECT_EQ(counter->GetCycles(), 8);
        EXPECT_DOUBLE_EQ(counter->GetDurationParam()->GetValue(), 3.0);
        EXPECT_EQ(counter->GetBookedCycle(), 1u);
        EXPECT_NE(Read("setup/toolstore/ROUGH 1001.counters.xml").find("<bookedCycle>1</bookedCycle>"),
                  std::string::npos);
        // The record of a phase now carries the number its booking takes.
        counters->CycleStarted();
        counters->StartSpindlePhase(nullptr, ToolByName("ROUGH", "Wheel A"), "Roughing");
        const NSpindlePhaseLeft left = NSpindlePhaseRecord::ReadLeft();
        ASSERT_TRUE(left.mRecord.has_value()) << left.mWhy;
        EXPECT_EQ(left.mRecord->mBookedCycle, 2u);
        counters->CycleStopped();
    }
    auto counters = MakeCounters();
    const Booked wheel = BookedOn(*counters, "ROUGH", "1001", "WHEEL");
    EXPECT_EQ(wheel.cycles, 9);
    EXPECT_DOUBLE_EQ(wheel.minutes, 3.0);

    // Read back as written, with and without the number.
    const NSpindlePhaseRecord numbered{"ROUGH", "1001", "WHEEL", 3, 0.5, 12};
    const auto back = NSpindlePhaseRecord::Parse(numbered.Format());
    ASSERT_TRUE(back.has_value()) << numbered.Format();
    EXPECT_EQ(back->mBookedCycle, 12u);
    const auto old = NSpindlePhaseRecord::Parse(RecordText("ROUGH", "1001", "WHEEL", "3", "0.5"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->mBookedCycle, 0u);
    EXPECT_FALSE(NSpindlePhaseRecord::Parse(RecordText("ROUGH", "1001", "WHEEL", "3", "0.5\nbooked=x")).has_value());
}

// The record is rewritten every few milliseconds while its phase runs, and
// a kill or a power cut may come at any moment of a rewrite: what the next
// start reads is then whatever is on disk. Read as the next start reads it,
// over and over while it is rewritten, the record is whole every time, with
// the minutes of one of its writes; a rewrite that fails (no room left)
// leaves the record before it as it was.
TEST_F(CountersTest, ARecordReadAtAnyMomentOfItsRewritesIsWhole)
{
    fs::create_directories("setup/toolstore");
    NSpindlePhaseRecord record{"ROUGH", "1001", "WHEEL", 3, 0.0, 17};
    ASSERT_TRUE(record.Write());
    constexpr int kWrites = 400;
    std::atomic<bool> written{false};
    std::atomic<int> reads{0};
    int torn = 0;
    int foreign = 0;
    std::string firstTorn;
    std::thread reader([&] {
        while (!written.load()) {
            const NSpindlePhaseLeft left = NSpindlePhaseRecord::ReadLeft();
            if (!left.mRecord) {
                if (torn++ == 0)
                    firstTorn = left.mWhy;
            } else {
                const NSpindlePhaseRecord& read = *left.mRecord;
                // Write i says i minutes.
                if (read.mAssemblyId != "ROUGH" || read.mCounterId != "WHEEL" || read.mCycleNumber != 3 ||
                    read.mBookedCycle != 17 || read.mMinutes != std::floor(read.mMinutes) ||
                    read.mMinutes > kWrites)
                    ++foreign;
            }
            ++reads;
        }
    });
    bool allWritten = true;
    for (int i = 1; i <= kWrites && allWritten; ++i) {
        // Each rewrite comes while the reader reads: it has read since the last one.
        const int before = reads.load();
        while (reads.load() == before)
            std::this_thread::yield();
        record.mMinutes = i;
        std::string why;
        allWritten = record.Write(&why);
        EXPECT_TRUE(allWritten) << "write " << i << ": " << why;
    }
    written = true;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads.load() << " reads; the first: " << firstTorn;
    EXPECT_EQ(foreign, 0);
    NSpindlePhaseLeft left = NSpindlePhaseRecord::ReadLeft();
    ASSERT_TRUE(left.mRecord.has_value()) << left.mWhy;
    EXPECT_EQ(left.mRecord->mMinutes, kWrites);

    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    NUtils::NScopedDiskSpace scoped(disk);
    disk->SetFreeBytes(0);
    record.mMinutes = 1.5;
    std::string why;
    EXPECT_FALSE(record.Write(&why));
    EXPECT_NE(why.find("no space left"), std::string::npos) << why;
    left = NSpindlePhaseRecord::ReadLeft();
    ASSERT_TRUE(left.mRecord.has_value()) << left.mWhy;
    EXPECT_EQ(left.mRecord->mMinutes, kWrites);
}
