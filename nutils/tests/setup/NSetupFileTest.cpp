// Version-1 setup files: format, reading rules and crash-safe writing.

#include "nutils/param/NAngleParam.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/thread/NLog.h"
#include "nutils/setup/NSetupFile.h"
#include "nutils/param/NUIParam.h"

#include "nutils/tests/SetupFixtures.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/tests/XmlCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <utility>
#include <fstream>
#include <csignal>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace NUtils;

namespace {

// One parameter of every kind that the format treats differently.
struct Kinds {
    // The values and limits set here are what later tests expect when a read leaves a parameter
    // alone, for example 5 for count and 1.5 for gain. The name holds characters that XML must
    // escape, so writing it checks the escaping too.
    Kinds()
    {
        flag.Init(true, "flag");
        count.Init(5, 0, 10, "count");
        gain.Init(1.5, -2.0, 2.0, "gain");
        tilt.InitAngle(NAngle(90.0, NAngle::DEGREES), NAngle(0.0, NAngle::DEGREES), NAngle(180.0, NAngle::DEGREES),
                       "tilt");
        name.Init("a <b> & c", "name");
        level.Init(3, 0, 9, "level");
        depth.Init(2, 0, 10, "depth");
    }
    NBoolParam flag;
    NIntParam count{5, false};
    NDoubleParam gain{true};
    NAngleParam tilt{true};
    NStringParam name;
    NUIIntParam level;
    NIntParam depth{2, true};
};

// Each test gets its own fake runner and its own folder. mScoped is built from mRunner, so it must
// stay declared after it: members are initialised in the order of declaration. While it lives, the
// flush that follows a save is recorded by the fake and can be checked.
class SetupFileTest : public ::testing::Test {
protected:
    std::shared_ptr<NFakeCommandRunner> mRunner = std::make_shared<NFakeCommandRunner>();
    NScopedCommandRunner mScoped{mRunner};
    TempFolder mTmp;
};

TEST_F(SetupFileTest, WrittenFormat)
{
    Kinds k;
    NSetupFile file("kinds.xml");
    NSetupGroup sub("hardware");
    for (NParam* p : std::initializer_list<NParam*>{&k.flag, &k.count, &k.gain, &k.tilt, &k.name, &k.level})
        file.AddParam(p);
    // depth sits in a sub-group, so the expected file also covers how nested elements are written.
    sub.AddParam(&k.depth);
    file.AddGroup(&sub);
    const std::string path = mTmp / "kinds.xml";
    ASSERT_TRUE(file.Save(path));
    // Read in binary, so the comparison is byte for byte: a change in blanks, line ends or number
    // format fails here, and the expected file must then be changed with it.
    std::ifstream golden(std::string(ARVEX_TEST_DATA) + "/setup_v1_kinds.xml", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mTmp.ReadFile("kinds.xml"), expected);
    EXPECT_TRUE(XmlCheck::WellFormed(path));
    // Save writes under this temporary name first, and a successful save must leave nothing of it
    // behind.
    EXPECT_FALSE(SetupFixtures::Exists(path + ".tmp"));
    // Every written file is flushed system-wide.
    ASSERT_EQ(mRunner->Calls().size(), 1u);
    EXPECT_EQ(mRunner->Calls()[0], std::vector<std::string>{"/usr/bin/sync"});
}

TEST_F(SetupFileTest, ReadingRules)
{
    struct Case {
        const char* element; // inside <root>; empty for none
        int raw;             // GetRawValue after reading
        bool valid;
        bool empty;
    } cases[] = {
        {"<count valid=\"yes\" empty=\"no\">7</count>", 7, true, false},
        {"<count valid=\"no\" empty=\"no\">7</count>", 5, false, false},  // invalid, value kept
        {"<count valid=\"yes\" empty=\"yes\">7</count>", 5, true, true},  // empty, value kept
        {"<count valid=\"yes\" empty=\"no\"/>", 5, true, false},          // no text: flags only
        {"<count valid=\"no\" empty=\"yes\"></count>", 5, false, true},
        {"<count>7</count>", 7, true, false},                             // no flags: the value counts
        {"", 5, true, false},                                             // no element: untouched
        // Text that is no whole number within int is refused: the value stays.
        {"<count>4294967297</count>", 5, true, false},                    // would wrap to 1
        {"<count>-2147483649</count>", 5, true, false},
        {"<count>7x</count>", 5, true, false},
        {"<count>7.5</count>", 5, true, false},
        {"<count>\n  8\n</count>", 8, true, false},                       // blanks around a number
    };
    for (const Case& c : cases) {
        // Fresh parameters for each case, so that 5, valid and not empty are the starting state
        // whatever the case before it read.
        Kinds k;
        mTmp.WriteFile("r.xml", std::string("<?xml version=\"1.0\"?>\n<root>") + c.element + "</root>\n");
        NSetupFile file("r.xml");
        file.AddParam(&k.count);
        // Refused text still gives READ: the result speaks for the file as a whole, not for its
        // single values.
        EXPECT_EQ(file.Read(mTmp / "r.xml"), NSetupReadResult::READ) << c.element;
        EXPECT_EQ(k.count.GetRawValue(), c.raw) << c.element;
        EXPECT_EQ(k.count.IsValid(), c.valid) << c.element;
        EXPECT_EQ(k.count.IsEmpty(), c.empty) << c.element;
    }
}

// What the log wrote to its system category so far.
std::string SysLog()
{
    // Lines may still be waiting in memory, so they are written out before the file is read.
    // Callers remember the size of the returned text and later look only at what was added after
    // it.
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetLogPath() + "sys.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text and "valid" flag of a parameter's element in a written file.
std::pair<std::string, std::string> Element(const std::string& file, const std::string& name)
{
    // The blank after the name keeps a longer name with the same beginning from matching. It also
    // means that an element without attributes is not found.
    const std::string open = "<" + name + " ";
    const auto start = file.find(open);
    // An element that is not there gives two empty strings, which fail the caller's comparisons
    // instead of cutting at a bad position.
    if (start == std::string::npos)
        return {};
    const auto valid = file.find("valid=\"", start);
    const auto textStart = file.find('>', start) + 1;
    const auto textEnd = file.find("</" + name + ">", textStart);
    // valid=" is seven characters long, so the flag starts at valid + 7 and its length is the
    // closing quote's position less that start. With valid at 10 and the closing quote at 20, the
    // flag is the 3 characters from 17: yes.
    return {file.substr(textStart, textEnd - textStart), file.substr(valid + 7, file.find('"', valid + 7) - valid - 7)};
}

TEST_F(SetupFileTest, ANumberOutsideItsRangeIsRefusedLoggedAndNeverWrittenBack)
{
    // count 0..10 (5), gain -2..2 (1.5), tilt 0..180 degrees (90), level 0..9 (3).
    struct Case {
        const char* name;
        const char* text; // written with valid="yes"
        std::string kept; // the element's text once read and saved again
        bool refused;
    };
    // Several numbers are chosen to land inside the range if they were cut to 32 bits: 4294967297
    // and -4294967295 would both become 1, which count allows. 4294967299 would become 3, the
    // value level already has, so there only the log line and the changed flag show that it was
    // refused. Text on a limit, such as 0 for count or -2 for gain, is accepted.
    const Case cases[] = {
        {"count", "-1", "5", true},
        {"count", "11", "5", true},
        {"count", "4294967297", "5", true}, // would wrap to 1
        {"count", "-4294967295", "5", true},
        {"count", "nan", "5", true},
        {"count", "7", "7", false},
        {"count", "0", "0", false},
        {"gain", "-1e9", "1.500000", true},
        {"gain", "2.0001", "1.500000", true},
        {"gain", "nan", "1.500000", true},
        {"gain", "inf", "1.500000", true},
        {"gain", "-inf", "1.500000", true},
        {"gain", "1e400", "1.500000", true}, // beyond a double: infinite
        {"gain", "abc", "1.500000", true},
        {"gain", "-2", "-2.000000", false},
        {"gain", "0.25", "0.250000", false},
        {"tilt", "-0.5", "90.000000000000", true},
        {"tilt", "180.5", "90.000000000000", true},
        {"tilt", "nan", "90.000000000000", true},
        {"tilt", "45", "45.000000000000", false},
        {"level", "10", "3", true},
        {"level", "4294967299", "3", true},
        {"level", "9", "9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + c.text);
        const std::string element = std::string("<") + c.name + " valid=\"yes\" empty=\"no\">" + c.text + "</" +
                                    c.name + ">";
        mTmp.WriteFile("in.xml", "<?xml version=\"1.0\"?>\n<root>" + element + "</root>\n");
        // Marks the end of the log before this case, so refusals from earlier cases are not
        // counted again.
        const std::size_t logged = SysLog().size();

        Kinds k;
        NSetupFile file("in.xml");
        for (NParam* p : std::initializer_list<NParam*>{&k.count, &k.gain, &k.tilt, &k.level})
            file.AddParam(p);
        ASSERT_EQ(file.Read(mTmp / "in.xml"), NSetupReadResult::READ);
        // Refusing a number does not turn the parameter invalid, and the three parameters without
        // an element in the file stay valid as well.
        for (NParam* p : std::initializer_list<NParam*>{&k.count, &k.gain, &k.tilt, &k.level})
            EXPECT_TRUE(p->IsValid()) << p->GetName();
        const std::string log = SysLog().substr(logged);
        if (c.refused) {
            // The log line must name the file, the parameter and the refused text, so that the
            // operator's value can still be found after the file is written again.
            EXPECT_NE(log.find("in.xml: " + std::string(c.name) + " \"" + c.text + "\" refused"), std::string::npos)
                << log;
            EXPECT_TRUE(file.HasChanged()) << "the file is written again with the value kept";
        } else {
            EXPECT_EQ(log.find("refused"), std::string::npos) << log;
        }

        ASSERT_TRUE(file.Save(mTmp / "out.xml"));
        const auto [text, valid] = Element(mTmp.ReadFile("out.xml"), c.name);
        EXPECT_EQ(text, c.kept);
        EXPECT_EQ(valid, "yes");

        // Read again: the value saved is taken as it stands.
        Kinds again;
        NSetupFile reread("out.xml");
        for (NParam* p : std::initializer_list<NParam*>{&again.count, &again.gain, &again.tilt, &again.level})
            reread.AddParam(p);
        ASSERT_EQ(reread.Read(mTmp / "out.xml"), NSetupReadResult::READ);
        // This reaches back to the mark set before the first read, so it may hold the refusal for
        // in.xml. Only a line about out.xml would mean that the saved value was refused.
        const std::string reloaded = SysLog().substr(logged);
        EXPECT_EQ(reloaded.find("out.xml"), std::string::npos) << reloaded;
        // All four are compared, not just the one in the case, since Save also wrote those that
        // in.xml did not mention. Comparing as text avoids differences that come only from
        // rounding to the written decimals.
        for (auto [p, q] : {std::pair<NParam*, NParam*>{&k.count, &again.count}, {&k.gain, &again.gain},
                            {&k.tilt, &again.tilt}, {&k.level, &again.level}})
            EXPECT_EQ(q->ToString(), p->ToString()) << p->GetName();
    }
}

// A parameter that says it clamps takes the nearer limit of a number outside
// its range (logged); what is no number is refused as for any other.
TEST_F(SetupFileTest, AParameterThatClampsTakesTheNearerLimit)
{
    struct Case {
        const char* element;
        int uses;     // 0..1000 (7), clamps
        double share; // 0..1 (0.5), clamps
    } cases[] = {
        {"<uses>1005</uses>", 1000, 0.5},
        {"<uses>-3</uses>", 0, 0.5},
        {"<uses>99999999999</uses>", 1000, 0.5}, // beyond int: still the top, never wrapped
        {"<uses>-99999999999</uses>", 0, 0.5},
        {"<uses>nan</uses>", 7, 0.5},
        {"<uses>12x</uses>", 7, 0.5},
        {"<uses>999</uses>", 999, 0.5},
        {"<share>1.5</share>", 7, 1.0},
        {"<share>-1e300</share>", 7, 0.0},
        {"<share>inf</share>", 7, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        mTmp.WriteFile("c.xml", std::string("<?xml version=\"1.0\"?>\n<root>") + c.element + "</root>\n");
        NIntParam uses{7, true};
        uses.Init(7, 0, 1000, "uses");
        // Clamping is set for each parameter and has to be in place before Read, which applies it
        // while taking the values.
        uses.SetClampedOnRead(true);
        NDoubleParam share{true};
        share.Init(0.5, 0.0, 1.0, "share");
        share.SetClampedOnRead(true);
        NSetupFile file("c.xml");
        file.AddParam(&uses);
        file.AddParam(&share);
        ASSERT_EQ(file.Read(mTmp / "c.xml"), NSetupReadResult::READ);
        EXPECT_EQ(uses.GetRawValue(), c.uses);
        // Exact comparison is fine here: 0, 0.5 and 1 have exact binary forms.
        EXPECT_EQ(share.GetRawValue(), c.share);
        EXPECT_TRUE(uses.IsValid());
        EXPECT_TRUE(share.IsValid());
    }
}

// An element marked not valid keeps its own use: the parameter keeps its value
// and turns invalid, whatever the text, and is written so again.
TEST_F(SetupFileTest, AnElementMarkedNotValidLeavesTheValueAndIsWrittenNotValidAgain)
{
    // 1e9 is also far outside gain's limits of -2 to 2, so the value would not be taken even
    // without the flag; what the flag adds is that gain turns invalid.
    mTmp.WriteFile("in.xml", "<?xml version=\"1.0\"?>\n<root><gain valid=\"no\" empty=\"no\">1e9</gain></root>\n");
    Kinds k;
    NSetupFile file("in.xml");
    file.AddParam(&k.gain);
    ASSERT_EQ(file.Read(mTmp / "in.xml"), NSetupReadResult::READ);
    EXPECT_FALSE(k.gain.IsValid());
    EXPECT_EQ(k.gain.GetRawValue(), 1.5);
    ASSERT_TRUE(file.Save(mTmp / "out.xml"));
    EXPECT_EQ(Element(mTmp.ReadFile("out.xml"), "gain"), std::make_pair(std::string("1.500000"), std::string("no")));
}

TEST_F(SetupFileTest, SaveAndReadBackAGroupTree)
{
    Kinds written;
    SetupFixtures::Machine machine("root");
    NSetupFile file("m.xml");
    file.AddParam(&written.count);
    file.AddParam(&written.name);
    file.AddParam(&written.tilt);
    file.AddGroup(&machine);
    machine.mSpeed = 77;
    // Different from the first sub-group's count of 1, so the read below can show which of the two
    // elements each group took.
    machine.mSecond.mCount = 9;
    // Blanks at both ends would be lost if the reader trimmed text, as it may do around numbers.
    written.name = "  blanks kept  ";
    written.tilt.SetDegrees(45.0);
    EXPECT_TRUE(file.HasChanged());
    ASSERT_TRUE(file.Save(mTmp / "m.xml"));
    // A successful save clears the changed state of the parameters and of the groups below the
    // file. One later assignment inside a group is enough to set it again for the whole file.
    EXPECT_FALSE(file.HasChanged());
    machine.mGain = 0.25;
    EXPECT_TRUE(file.HasChanged());

    Kinds read;
    SetupFixtures::Machine other("root");
    NSetupFile again("m.xml");
    again.AddParam(&read.count);
    again.AddParam(&read.name);
    again.AddParam(&read.tilt);
    again.AddGroup(&other);
    EXPECT_EQ(again.Read(mTmp / "m.xml"), NSetupReadResult::READ);
    EXPECT_EQ(read.name.GetValue(), "  blanks kept  ");
    // The angle has passed through decimal text, so it is compared with a small tolerance.
    EXPECT_NEAR(read.tilt.GetDegrees(), 45.0, 1e-9);
    EXPECT_EQ(other.mSpeed.GetValue(), 77);
    // Two sub-groups of one name both read the first element of that name.
    EXPECT_EQ(other.mFirst.mCount.GetValue(), 1);
    EXPECT_EQ(other.mSecond.mCount.GetValue(), 1);
}

TEST_F(SetupFileTest, WholeGroupFileAndMissingOrDamagedFiles)
{
    SetupFixtures::Machine prefs("root");
    prefs.mSpeed = 12;
    // The parser is used directly here, without an NSetupFile around the group, and this path does
    // not call the flush command.
    ASSERT_TRUE(NXmlSetupParser().Write(mTmp / "prefs.xml", prefs));
    EXPECT_TRUE(mRunner->Calls().empty()); // groups written whole are not followed by a flush
    EXPECT_TRUE(XmlCheck::WellFormed(mTmp / "prefs.xml"));
    SetupFixtures::Machine read("root");
    EXPECT_EQ(NXmlSetupParser().Read(mTmp / "prefs.xml", read), NSetupReadResult::READ);
    EXPECT_EQ(read.mSpeed.GetValue(), 12);

    EXPECT_EQ(NXmlSetupParser().Read(mTmp / "none.xml", read), NSetupReadResult::MISSING);
    // Four kinds of damage: a tag closed out of order, well-formed XML whose top element has the
    // wrong name, an empty file, and text that is no XML. Only a file that does not exist counts
    // as missing.
    for (const char* bad : {"<?xml version=\"1.0\"?>\n<root><speed>1</root>", "<?xml version=\"1.0\"?>\n<other/>",
                            "", "not xml"}) {
        mTmp.WriteFile("bad.xml", bad);
        EXPECT_EQ(NXmlSetupParser().Read(mTmp / "bad.xml", read), NSetupReadResult::DAMAGED) << bad;
    }
    // A read along an address creates the groups on the way, even without a file.
    NSetupFile file("none.xml");
    EXPECT_EQ(NXmlSetupParser().Read(mTmp / "none.xml", file, NSetupAddress("none.xml:/a/b/")),
              NSetupReadResult::MISSING);
    ASSERT_NE(file.GetGroup("a"), nullptr);
    EXPECT_NE(file.GetGroup("a")->GetGroup("b"), nullptr);
}

TEST_F(SetupFileTest, StandInsAreWrittenWithoutTouchingTheLiveParameters)
{
    Kinds k;
    NSetupFile file("s.xml");
    file.AddParam(&k.count);
    file.AddParam(&k.gain);
    file.AddParam(&k.level);
    int notified = 0;
    struct Counter : NObserver {
        int* n;
        explicit Counter(int* count) : n(count) {}
        void UpdateObserver(NObservable*, void*) override { ++*n; }
    } counter(&notified);
    k.gain.AddObserver(&counter);
    // The copy takes over name and limits, so it can be written in gain's place. It is made after
    // the observer was added, so the count of zero further down also shows that changing the copy
    // does not reach gain's observers.
    NDoubleParam zeroGain(k.gain);
    zeroGain.SetValue(0.0);
    NIntParam badCount(k.count);
    badCount.SetValue(99); // out of range: written as not valid

    ASSERT_TRUE(file.Save(mTmp / "s.xml", {{&k.gain, &zeroGain}, {&k.count, &badCount}}));
    const std::string text = mTmp.ReadFile("s.xml");
    EXPECT_NE(text.find(">0.000000</gain>"), std::string::npos) << text;
    // An out-of-range number is never written out: a question mark takes its place, while the
    // limits come from the copied parameter.
    EXPECT_NE(text.find("<count valid=\"no\" empty=\"no\" min=\"0\" max=\"10\">?</count>"), std::string::npos)
        << text;
    EXPECT_NE(text.find(">3</level>"), std::string::npos) << text;
    // The live values are untouched and nobody was told; what differs from the
    // file stays marked as changed, so the next save writes it.
    EXPECT_EQ(notified, 0);
    EXPECT_DOUBLE_EQ(k.gain.GetValue(), 1.5);
    EXPECT_EQ(k.count.GetValue(), 5);
    EXPECT_TRUE(k.gain.HasValueChanged());
    EXPECT_FALSE(k.level.HasValueChanged());
    // counter is destroyed before k, so it is taken off first; otherwise gain would be left with a
    // pointer to a dead observer.
    k.gain.RemoveObserver(&counter);
}

TEST_F(SetupFileTest, FailedWriteKeepsTheOldFileAndTheChangedFlags)
{
    Kinds k;
    NSetupFile file("f.xml");
    file.AddParam(&k.count);
    const std::string path = mTmp / "f.xml";
    ASSERT_TRUE(file.Save(path));
    const std::string old = mTmp.ReadFile("f.xml");
    k.count = 8;
    // A folder under the temporary name keeps Save from creating its file there, so it fails
    // before the old file is touched.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_FALSE(file.Save(path));
    EXPECT_EQ(mTmp.ReadFile("f.xml"), old);
    EXPECT_TRUE(file.HasChanged());
    std::filesystem::remove(path + ".tmp");
    // No parameter was set again in between: the 8 is written now because the failed save left the
    // changed flag standing.
    EXPECT_TRUE(file.Save(path));
    EXPECT_FALSE(file.HasChanged());
    EXPECT_NE(mTmp.ReadFile("f.xml").find(">8</count>"), std::string::npos);
}

TEST_F(SetupFileTest, KillDuringSaveLeavesAWholeFile)
{
    const std::string path = mTmp / "k.xml";
    {
        Kinds k;
        NSetupFile file("k.xml");
        file.AddParam(&k.count);
        ASSERT_TRUE(file.Save(path));
    }
    // The fixed seed gives the same series of delays in each run, though where a kill falls within
    // a save still depends on the machine.
    std::mt19937 random(54321);
    int last = 0;
    for (int round = 0; round < 25; ++round) {
        // Carries one byte from child to parent once the child's first save has returned, so that
        // the kill does not come before any saving was done.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child stays in the endless loop below until it is killed, so it never returns into
        // the test framework and runs no checks of its own.
        if (child == 0) {
            ::close(started[0]);
            NLog::mMinLogLevel = 0;
            NIntParam count(0, true);
            count.Init(0, 0, 1 << 30, "count");
            NStringParam filler;
            filler.Init("", "filler");
            NSetupFile file("k.xml");
            file.AddParam(&count);
            file.AddParam(&filler);
            // Continues from the count the last round left in the file, so the number keeps
            // growing from round to round and a step back can be noticed.
            file.Read(path);
            for (int i = 1;; ++i) {
                count = count.GetValue() + 1;
                // The length changes with every save, from 2001 at i = 1 up to 4999 at i = 2999
                // and then 2000 again, so the files differ in size and a mixture of two saves
                // would not parse as a whole one.
                filler = std::string(static_cast<size_t>(2000 + i % 3000), 'y');
                file.Save(path);
                if (i == 1) {
                    const char byte = 1; // saving has begun
                    (void)!::write(started[1], &byte, 1);
                }
            }
        }
        ::close(started[1]);
        // Blocks until the child reports. The parent has closed its own writing end, so if the
        // child dies early the read ends with nothing instead of waiting forever.
        char byte = 0;
        (void)!::read(started[0], &byte, 1);
        ::close(started[0]);
        // Waits between 0 and 14999 microseconds, so the rounds stop the child at different points
        // of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure it is gone before the file is read, and leaves no dead
        // process behind after each round.
        int status = 0;
        ::waitpid(child, &status, 0);

        // -1 is a value the child never writes. If the element were lost or refused, count would
        // stay at -1 and fail the comparison with last, which is never below 0.
        NIntParam count(-1, true);
        count.Init(-1, -1, 1 << 30, "count");
        NSetupFile file("k.xml");
        file.AddParam(&count);
        ASSERT_EQ(file.Read(path), NSetupReadResult::READ) << "round " << round;
        // A kill may cost the save in progress but not one already finished, so the count may stay
        // or grow but not fall.
        EXPECT_GE(count.GetValue(), last) << "round " << round;
        last = count.GetValue();
    }
    // Without this the test would pass even if no save of any child had ever reached the file.
    EXPECT_GT(last, 0);
}

} // namespace
