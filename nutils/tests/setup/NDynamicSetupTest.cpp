// Version-2 setup tree, setup files and the autosave registry.

#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

#include "nutils/tests/SetupFixtures.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/tests/XmlCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace NUtils;
using SetupFixtures::Machine;

namespace {

// The key of the keyed error a call throws; empty when it throws none.
template <class F>
std::string ErrorKey(F&& call, std::string* text = nullptr)
{
    // Other exception types pass through uncaught, so a call that fails in an unexpected way ends
    // the calling test as a failure instead of coming back as an empty key. The text argument is
    // written just when a keyed error is caught.
    try {
        call();
    } catch (const NWException& e) {
        if (text)
            *text = e.GetText().GetUTF8();
        return e.GetErrorID().GetID().GetKey();
    }
    return "";
}

std::string SysLogText()
{
    // Messages may still be waiting in the logger, so they are written out before the file is
    // read. The text returned is the whole system log, including what earlier tests logged.
    // Callers therefore search for a path inside their own temporary folder or compare against a
    // length noted before.
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_SYS), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A values file for a Machine with the given speed, written by the system itself.
void WriteMachineFile(const std::string& path, int speed, const std::string& label = "none")
{
    // The machine is declared before the file that links it, so it is destroyed after it. The
    // tests below keep the same order. Gain and the counters are left at their own starting
    // values, and the saved file carries a checksum.
    Machine m;
    m.mSpeed = speed;
    m.mLabel = label;
    NDynamicSetupFile file(path);
    file.Add(m);
    // A failed assertion here leaves this helper alone; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(file.Save(false));
}

// S of the text, from the worked example's rule (weights 1 to 20, restarting).
constexpr uint32_t S_root = 114 * 1 + 111 * 2 + 111 * 3 + 116 * 4; // "root" = 1133

} // namespace

// ---------------------------------------------------------------- checksum

TEST(DynamicSetupChecksum, TextChecksum)
{
    EXPECT_EQ(NDynamicSetupData::GetCRC(std::string("abc")), 590u); // 97 + 2*98 + 3*99
    EXPECT_EQ(NDynamicSetupData::GetCRC(std::string()), 0u);
    // Plain arithmetic gives the expected number: 114 + 222 + 333 + 464 = 1133. The tests below
    // reuse this constant because their files have a root element of that name.
    EXPECT_EQ(NDynamicSetupData::GetCRC(std::string("root")), S_root);
    // The 21st byte weighs 1 again.
    EXPECT_EQ(NDynamicSetupData::GetCRC(std::string(21, 'a')), 97u * (210 + 1));
    // Bytes count unsigned.
    EXPECT_EQ(NDynamicSetupData::GetCRC(std::string("\xff")), 255u);
    // Sums are reduced modulo 0x3FFFFFFF: 300000 blocks of 20 bytes 0xFF each add 255 * 210.
    const std::string big(6000000, '\xff');
    // The unreduced sum is 53550 * 300000 = 16,065,000,000, too large for 32 bits, so the
    // expectation is computed in 64 bits. Taking away 14 times the modulus leaves 1,032,614,478.
    EXPECT_EQ(NDynamicSetupData::GetCRC(big), static_cast<uint32_t>((255ull * 210 * 300000) % 0x3FFFFFFF));
}

// Both files hold the same elements and texts but differ in sibling order, indentation and an
// attribute. One expected number for the two shows that none of these enters the sum.
TEST(DynamicSetupChecksum, ElementChecksumCoversNamesAndTextsOnly)
{
    TempFolder tmp;
    // G = S(root) + (S("1") + S(a)) + (S(g) + (S(xy) + S(b))) + S(e), attributes not counted.
    tmp.WriteFile("a.xml", "<?xml version=\"1.0\"?>\n<root>\n\t<a x=\"9\">1</a>\n\t<g>\n\t\t<b>xy</b>\n\t</g>\n\t<e />\n</root>\n");
    tmp.WriteFile("b.xml", "<?xml version=\"1.0\"?>\n<root><e/><g><b>xy</b></g><a>1</a></root>\n");
    // In numbers: 1133 for the root, 146 for a, 103 + 460 = 563 for g with its child b, and 101
    // for the empty e, together 1943. Names and texts are summed separately, each starting again
    // at weight 1, which is why sibling order cannot matter.
    const uint32_t expected = S_root + (49 + 97) + (103 + (120 + 2 * 121 + 98)) + 101;
    for (const char* name : {"a.xml", "b.xml"}) {
        XMLNode root = XMLNode::openFileHelper((tmp / name).c_str(), "xml").getChildNode("root");
        EXPECT_EQ(NDynamicSetupGroup::GetCRC(root), expected) << name;
    }
    EXPECT_EQ(NDynamicSetupData::GetCRC(XMLNode()), 0u);
}

// ---------------------------------------------------------------- files

TEST(DynamicSetupFile, SavedAndReloadedWithDefaultsFillingWhatSetupLacks)
{
    TempFolder tmp;
    const std::string defaults = tmp / "defaults/machine.xml";
    const std::string values = tmp / "setup/machine.xml";
    std::filesystem::create_directories(tmp.Path() / "defaults");
    std::filesystem::create_directories(tmp.Path() / "setup");
    {
        // The factory values differ from what the values file holds and from what the machine
        // starts with. Each number read later therefore tells which source it came from.
        Machine factory;
        factory.mSpeed = 10;
        factory.mLabel = "factory";
        factory.mGain = 2.5;
        factory.mFirst.mCount = 100;
        factory.mSecond.mCount = 200;
        NDynamicSetupFile file(defaults);
        file.Add(factory);
        ASSERT_TRUE(file.Save(false));
    }
    // The values file holds the speed and the second counter only, without checksum.
    tmp.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root><machine><speed>42</speed>"
                                       "<counters><count>1</count></counters><counters><count>7</count></counters>"
                                       "</machine></root>\n");
    Machine live;
    NDynamicSetupFile file(values, defaults);
    file.Add(live);
    // Counters are matched by position among siblings of one name. The values file needs its first
    // counters element so that the 7 lands on the second one. 1 replaces the factory 100 and 7
    // replaces 200, while label and gain, missing from the values file, take "factory" and 2.5.
    file.Load();
    EXPECT_TRUE(file.AreDefaultsLoaded());
    EXPECT_TRUE(file.AreValuesLoaded());
    EXPECT_TRUE(file.IsLoaded());
    EXPECT_EQ(live.mSpeed.GetValue(), 42);
    // Current value and default are kept apart: 42 comes from the values file, and the default
    // file's 10 remains what the parameter reports as its default.
    EXPECT_EQ(live.mSpeed.GetDefaultValue(), 10);
    EXPECT_EQ(live.mLabel.GetValue(), "factory");
    EXPECT_DOUBLE_EQ(live.mGain.GetValue(), 2.5);
    EXPECT_EQ(live.mFirst.mCount.GetValue(), 1);
    EXPECT_EQ(live.mSecond.mCount.GetValue(), 7);
    NDynamicSetupGroup* stored = file.GetGroup(live);
    EXPECT_EQ(stored->GetData("speed")->GetDefaultData(), "10");

    // Markup characters, quotes and two trailing spaces must survive escaping on save and
    // unescaping on load. The reload further down compares the exact text.
    live.mLabel = "edited <&> \"text\"  ";
    ASSERT_TRUE(file.Save(false));
    EXPECT_FALSE(SetupFixtures::Exists(values + ".tmp"));
    EXPECT_FALSE(file.HasChanged());
    // An independent reader accepts the content and computes the same checksum.
    const std::string check = XmlCheck::Run(values, true);
    // The checker's answer is "ok " followed by two sums parted by a space, as in "ok 1943 1943".
    // This has to be an assertion that stops the test, because taking the text from position 3
    // throws when the answer is shorter than that.
    ASSERT_EQ(check.substr(0, 3), "ok ");
    const std::string sums = check.substr(3);
    EXPECT_EQ(sums.substr(0, sums.find(' ')), sums.substr(sums.find(' ') + 1)) << check;

    Machine again;
    NDynamicSetupFile reread(values, defaults);
    reread.Add(again);
    reread.Load();
    EXPECT_TRUE(reread.IsLoaded());
    EXPECT_EQ(again.mSpeed.GetValue(), 42);
    EXPECT_EQ(again.mLabel.GetValue(), "edited <&> \"text\"  ");
    EXPECT_DOUBLE_EQ(again.mGain.GetValue(), 2.5);
    EXPECT_EQ(again.mSecond.mCount.GetValue(), 7);
}

// LoadFile reports trouble by throwing, unlike Load, which the other tests use and which reports
// through flags and the log. The checksum element is optional, but one that is present must hold
// the right number; an empty one counts as wrong, not as absent.
TEST(DynamicSetupFile, LoadFileErrors)
{
    TempFolder tmp;
    const std::string good = "<?xml version=\"1.0\"?>\n<root>\n\t<a>1</a>\n</root>\n";
    // The sum is 1133 + 49 + 97 = 1279. The tabs and line breaks around the value are not counted,
    // so the indented text gives the same number as a compact one.
    const std::string goodCrc = std::to_string(S_root + 49 + 97);
    struct Case {
        const char* name;
        std::string content; // empty: no file
        const char* key;     // expected error, "" for success
    } cases[] = {
        {"without crc", good, ""},
        {"right crc", good + "<crc>" + goodCrc + "</crc>\n", ""},
        {"wrong crc", good + "<crc>1234</crc>\n", "ERR_CRC"},
        {"crc without number", good + "<crc></crc>\n", "ERR_CRC"},
        {"crc with text", good + "<crc>12ab</crc>\n", "ERR_CRC"},
        {"no root", "<?xml version=\"1.0\"?>\n<other><a>1</a></other>\n", "ERR_DATA"},
        {"malformed", "<?xml version=\"1.0\"?>\n<root><a>1</root>\n", "ERR_OPEN"},
        {"missing", "", "ERR_OPEN"},
    };
    for (const Case& c : cases) {
        const std::string path = tmp / (std::string(c.name) + ".xml");
        if (!c.content.empty())
            tmp.WriteFile(std::string(c.name) + ".xml", c.content);
        NDynamicSetupFile file(path);
        std::string text;
        EXPECT_EQ(ErrorKey([&] { file.LoadFile(path, false); }, &text), c.key) << c.name;
        // On failure the message must name the file in angle brackets, so that a log reader can
        // find it. On success the value has to be reachable in the tree without any parameter
        // being linked.
        if (*c.key)
            EXPECT_NE(text.find("<" + path + ">"), std::string::npos) << text;
        else
            EXPECT_EQ(file.GetData("a")->GetData(), "1") << c.name;
    }
}

TEST(DynamicSetupFile, ChecksumErrorKeepsDefaultsAndSetsTheFileAside)
{
    TempFolder tmp;
    const std::string defaults = tmp / "machine.default.xml";
    const std::string values = tmp / "machine.xml";
    WriteMachineFile(defaults, 10);
    WriteMachineFile(values, 42);
    // Edit the value behind the checksum's back.
    std::string text = tmp.ReadFile("machine.xml");
    // The text keeps its length and stays well-formed, so the checksum alone can reveal the edit.
    // S("42") is 52 + 2 * 50 = 152 and S("43") is 52 + 2 * 51 = 154, so the stored sum is off by
    // 2.
    text.replace(text.find(">42<"), 4, ">43<");
    tmp.WriteFile("machine.xml", text);

    Machine live;
    NDynamicSetupFile file(values, defaults);
    file.Add(live);
    // Load does not throw for the damaged values file. It logs the failure, leaves the values flag
    // false and keeps what the default file supplied, which is why the speed is 10 and neither 42
    // nor 43.
    file.Load();
    EXPECT_TRUE(file.AreDefaultsLoaded());
    EXPECT_FALSE(file.AreValuesLoaded());
    EXPECT_FALSE(file.IsLoaded());
    EXPECT_EQ(live.mSpeed.GetValue(), 10);
    EXPECT_NE(SysLogText().find("Unable to load setup file: " + values + "."), std::string::npos);
    // The damaged file is kept beside, and a save no longer overwrites it.
    EXPECT_FALSE(SetupFixtures::Exists(values));
    ASSERT_EQ(SetupFixtures::CountFiles(tmp.Path(), "machine.xml."), 1);
    // The values path is free after the damaged file was moved away, so this save creates a new
    // file there. The loop then compares the moved copy with the edited text byte for byte.
    ASSERT_TRUE(file.Save(false));
    for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) {
        if (entry.path().extension() == ".bad") {
            EXPECT_EQ(tmp.ReadFile(entry.path().filename().string()), text);
        }
    }
}

// A root holding `levels` nested groups "g" around one value "v" (levels 0: the value alone).
std::string NestedFile(unsigned levels, const std::string& crc)
{
    // The groups and the value are written without whitespace, and the checksum goes behind the
    // root as a second top-level element. The caller supplies that checksum, so a test can make
    // the nesting the one thing wrong with the file.
    std::string text = "<?xml version=\"1.0\"?>\n<root>";
    for (unsigned i = 0; i < levels; ++i)
        text += "<g>";
    text += "<v>7</v>";
    for (unsigned i = 0; i < levels; ++i)
        text += "</g>";
    return text + "</root>\n<crc>" + crc + "</crc>\n";
}

TEST(DynamicSetupFile, NestingIsBoundedAndADeepFileIsSetAside)
{
    TempFolder tmp;
    const uint32_t S_g = 103, V_v = 55 + 118;
    const auto checksumOf = [&](unsigned levels) {
        // Each group adds the sum of its name, 103, and the value adds 55 + 118 = 173. For 22500
        // levels that makes 1133 + 2,317,500 + 173 = 2,318,806. The level count is widened to 64
        // bits before multiplying.
        return std::to_string((S_root + uint64_t{levels} * S_g + V_v) % NDynamicSetupData::kCrcModulo);
    };
    // Up to the limit a tree loads; one level more is damaged.
    const unsigned limit = NDynamicSetupGroup::kMaxDepth;
    // The root counts as a level of its own. With limit - 1 groups the depth equals the limit and
    // the file loads; with limit groups it is one more, and the file is refused with ERR_DATA
    // although its checksum is right.
    for (unsigned levels : {limit - 1, limit}) {
        const std::string path = tmp / ("nested" + std::to_string(levels) + ".xml");
        tmp.WriteFile("nested" + std::to_string(levels) + ".xml", NestedFile(levels, checksumOf(levels)));
        NDynamicSetupFile file(path);
        EXPECT_EQ(ErrorKey([&] { file.LoadFile(path, false); }), (levels < limit ? "" : "ERR_DATA")) << levels;
    }

    // 22,500 levels in 150 KB: no stack is deep enough to walk that with a
    // call per level. The checksum is computed all the same, and the file is
    // refused and set aside like any damaged file; the defaults stay.
    const unsigned deep = 22500;
    const std::string deepText = NestedFile(deep, checksumOf(deep));
    tmp.WriteFile("machine.xml", deepText);
    XMLNode root = XMLNode::openFileHelper((tmp / "machine.xml").c_str(), "xml").getChildNode("root");
    EXPECT_EQ(std::to_string(NDynamicSetupGroup::GetCRC(root)), checksumOf(deep));
    // 22500 groups and the root make a depth of 22501; the value element adds no level. The second
    // argument is far above that, so the full depth comes back.
    EXPECT_EQ(NDynamicSetupGroup::GetDepth(root, 1000000), deep + 1);
    NDynamicSetupGroup loose("root", 0);
    // A refused import must not leave half a tree behind, so the group is expected to have no
    // subgroup afterwards.
    EXPECT_THROW(loose.ImportFromXml(root, false), NWException);
    EXPECT_EQ(loose.GetNbrOfGroup(), 0u);

    const std::string defaults = tmp / "machine.default.xml";
    WriteMachineFile(defaults, 10);
    Machine live;
    NDynamicSetupFile file(tmp / "machine.xml", defaults);
    file.Add(live);
    file.Load();
    EXPECT_TRUE(file.AreDefaultsLoaded());
    EXPECT_FALSE(file.AreValuesLoaded());
    EXPECT_EQ(live.mSpeed.GetValue(), 10);
    EXPECT_FALSE(SetupFixtures::Exists(tmp / "machine.xml"));
    EXPECT_EQ(SetupFixtures::CountFiles(tmp.Path(), ".bad"), 1);
}

// The tree has to cope with many siblings in both its forms: values found by name, and same-named
// groups found by index. A lookup that walked the siblings for each element would cost about n * n
// steps here.
TEST(DynamicSetupFile, WideFilesLoadEverySibling)
{
    // 40,000 siblings: values of distinct names and groups of one name,
    // interleaved. Each is looked up once, not by walking its siblings.
    const int kPairs = 20000;
    std::string text = "<?xml version=\"1.0\"?>\n<root>";
    // Value number i holds i and group number i holds 2 * i, so a wrong match shows up as a wrong
    // number. Group 12345, for example, must hold 24690.
    for (int i = 0; i < kPairs; ++i)
        text += "<v" + std::to_string(i) + ">" + std::to_string(i) + "</v" + std::to_string(i) + "><p><n>" +
                std::to_string(2 * i) + "</n></p>";
    text += "</root>\n";
    TempFolder tmp;
    tmp.WriteFile("wide.xml", text);
    NDynamicSetupFile file(tmp / "wide.xml");
    file.Load();
    ASSERT_TRUE(file.AreValuesLoaded());
    EXPECT_EQ(file.GetNbrOfData(), static_cast<unsigned>(kPairs));
    EXPECT_EQ(file.GetNbrOfGroup("p"), static_cast<unsigned>(kPairs));
    for (int i : {0, 1, 12345, kPairs - 1}) {
        EXPECT_EQ(file.GetData("v" + std::to_string(i))->GetData(), std::to_string(i));
        EXPECT_EQ(file.GetGroup("p", static_cast<unsigned>(i), false)->GetData("n")->GetData(), std::to_string(2 * i));
    }
    // Reading the file again over the loaded tree finds every entry in place.
    file.Load();
    EXPECT_EQ(file.GetNbrOfData(), static_cast<unsigned>(kPairs));
    EXPECT_EQ(file.GetNbrOfGroup(""), static_cast<unsigned>(kPairs));
}

// A finished ".tmp" beside the values file is a save that was written completely but not yet
// renamed, so it is newer than the values file. Load prefers it when it is whole and its checksum
// fits. Otherwise it is passed over, stays where it is, and the values file is read.
TEST(DynamicSetupFile, TemporaryFilePrecedence)
{
    struct Case {
        const char* name;
        const char* tmp; // "good", "badcrc", "cut" or "" (none)
        bool file;
        int speed;
        bool tmpLeft;
    } cases[] = {
        {"whole tmp wins", "good", true, 5, false},
        {"tmp with wrong checksum skipped", "badcrc", true, 42, true},
        {"cut tmp skipped", "cut", true, 42, true},
        {"no tmp", "", true, 42, false},
        {"tmp alone", "good", false, 5, false},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        const std::string values = tmp / "m.xml";
        // The good content is produced by a real save of speed 5 under another name, against 42 in
        // the values file, so the speed loaded tells which of the two was read. The damaged
        // variants are cut from the same text.
        WriteMachineFile(tmp / "source.xml", 5);
        const std::string tmpText = tmp.ReadFile("source.xml");
        if (c.file)
            WriteMachineFile(values, 42);
        // The kind is copied into a string so that the comparisons below look at the characters
        // and not at pointers.
        const std::string tmpKind = c.tmp;
        if (tmpKind == "good")
            tmp.WriteFile("m.xml.tmp", tmpText);
        else if (tmpKind == "badcrc")
            tmp.WriteFile("m.xml.tmp", tmpText.substr(0, tmpText.find("<crc>")) + "<crc>7</crc>\n");
        else if (tmpKind == "cut")
            tmp.WriteFile("m.xml.tmp", tmpText.substr(0, tmpText.size() / 2));

        Machine live;
        NDynamicSetupFile file(values);
        file.Add(live);
        file.Load();
        EXPECT_TRUE(file.AreValuesLoaded()) << c.name;
        EXPECT_EQ(live.mSpeed.GetValue(), c.speed) << c.name;
        // Taking over a good ".tmp" makes it disappear from its old name, while a rejected one is
        // left in place. Loading therefore does not destroy a file it could not use.
        EXPECT_EQ(SetupFixtures::Exists(values + ".tmp"), c.tmpLeft) << c.name;
        if (tmpKind == "good") {
            // The finished save is now the values file.
            EXPECT_EQ(tmp.ReadFile("m.xml"), tmpText) << c.name;
        }
    }
}

TEST(DynamicSetupFile, SaveWritesOnlyWhatIsAskedAndLeavesNoTemporaryFile)
{
    TempFolder tmp;
    Machine live;
    NDynamicSetupFile file(tmp / "a.tmp.xml");
    // The constructor drops the ".tmp" part of a name, so a file opened under its temporary name
    // still saves to the real one.
    EXPECT_EQ(file.getFileName(), tmp / "a.xml");
    file.Add(live);
    // With true, Save writes when some value has changed; with false it writes regardless. Linking
    // a fresh machine does not count as a change, so no file appears yet.
    ASSERT_TRUE(file.Save(true)); // nothing changed: nothing written
    EXPECT_FALSE(SetupFixtures::Exists(tmp / "a.xml"));
    ASSERT_TRUE(file.Save(false));
    EXPECT_TRUE(SetupFixtures::Exists(tmp / "a.xml"));
    EXPECT_FALSE(SetupFixtures::Exists(tmp / "a.xml.tmp"));
    // A save writes a new file and renames it over the old one, which gives the path a new inode.
    // An unchanged inode thus proves that nothing was written, without depending on the resolution
    // of file times.
    const ino_t first = SetupFixtures::Inode(tmp / "a.xml");
    ASSERT_TRUE(file.Save(true));
    EXPECT_EQ(SetupFixtures::Inode(tmp / "a.xml"), first);
    live.mFirst.mCount = 77;
    EXPECT_TRUE(file.HasChanged());
    ASSERT_TRUE(file.Save(true));
    // The old file still exists while the new one is being written, so the two cannot share an
    // inode number.
    EXPECT_NE(SetupFixtures::Inode(tmp / "a.xml"), first);
    EXPECT_NE(tmp.ReadFile("a.xml").find("<count>77</count>"), std::string::npos);
    EXPECT_FALSE(file.HasChanged());
    EXPECT_NE(SysLogText().find("Updated: " + tmp / "a.xml"), std::string::npos);
}

TEST(DynamicSetupFile, FailedWriteKeepsTheOldFileAndIsRetried)
{
    TempFolder tmp;
    const std::string values = tmp / "m.xml";
    WriteMachineFile(values, 42);
    const std::string old = tmp.ReadFile("m.xml");

    Machine live;
    NDynamicSetupFile file(values);
    file.Add(live);
    file.Load();
    live.mSpeed = 43;
    // A folder in the way of the ".tmp" makes the write fail.
    std::filesystem::create_directory(values + ".tmp");
    // The failed save must cost nothing: the old file keeps its bytes and the value keeps its
    // changed mark. The mark is what makes the next Save(true) try again, as the retry after
    // removing the folder shows.
    EXPECT_FALSE(file.Save(true));
    EXPECT_EQ(tmp.ReadFile("m.xml"), old);
    EXPECT_TRUE(file.HasChanged());
    EXPECT_NE(SysLogText().find("Unable to save setup file: " + values), std::string::npos);

    std::filesystem::remove(values + ".tmp");
    EXPECT_TRUE(file.Save(true));
    EXPECT_NE(tmp.ReadFile("m.xml").find("<speed>43</speed>"), std::string::npos);
    EXPECT_FALSE(file.HasChanged());

    // A missing folder: nothing written, reported, still changed.
    Machine other;
    NDynamicSetupFile elsewhere(tmp / "nowhere/m.xml");
    elsewhere.Add(other);
    // Save does not create missing folders but returns false. The speed is then changed so that
    // the second attempt, which depends on changes, really has something to write.
    EXPECT_FALSE(elsewhere.Save(false));
    other.mSpeed = 3;
    EXPECT_FALSE(elsewhere.Save(true));
    EXPECT_TRUE(elsewhere.HasChanged());
}

// Saving takes two steps: BuildDocument notes which changed values it exported, and ClearExported
// removes their marks once the write has ended. A value changed in between must keep its mark, or
// the newer number would not reach the file. The test calls both steps itself, so nothing is read
// from or written to disk.
TEST(DynamicSetupFile, ChangeMadeWhileWritingStaysChanged)
{
    Machine live;
    NDynamicSetupFile file("unused.xml");
    file.Add(live);
    live.mSpeed = 5;
    live.mGain = 1.0;
    NDynamicSetupExported exported;
    file.BuildDocument(&exported);
    EXPECT_EQ(exported.size(), 2u);
    live.mSpeed = 6; // after the document was built, before the write ended
    // Speed went out as 5 and is 6 by now, so it stays marked; gain is still what was exported, so
    // its mark goes.
    file.ClearExported(exported);
    EXPECT_TRUE(file.GetGroup(live)->GetData("speed")->HasChanged());
    EXPECT_FALSE(file.GetGroup(live)->GetData("gain")->HasChanged());
}

// ---------------------------------------------------------------- tree

TEST(DynamicSetupTree, ImportRules)
{
    TempFolder tmp;
    tmp.WriteFile("t.xml", "<?xml version=\"1.0\"?>\n<root><machine>"
                           "<counters><count>1</count></counters><speed>9</speed><speed>8</speed>"
                           "<holder></holder><counters><count>2</count></counters>"
                           "</machine></root>\n");
    Machine live; // outlives the file that links it
    NDynamicSetupFile file(tmp / "t.xml");
    file.Load();
    ASSERT_TRUE(file.AreValuesLoaded());
    NDynamicSetupGroup* machine = file.GetGroup("machine", 0, false);
    // Sibling groups of one name are indexes 0 and 1 in file order, whatever lies between.
    EXPECT_EQ(machine->GetNbrOfGroup("counters"), 2u);
    EXPECT_EQ(machine->GetGroup("counters", 1, false)->GetData("count")->GetData(), "2");
    // Two values of one name: only the first is reached.
    EXPECT_EQ(machine->GetData("speed")->GetData(), "8");
    // Both speed elements share one entry, which holds the later text, 8. Together with holder
    // that makes two values; the counters are groups and are not counted here.
    EXPECT_EQ(machine->GetNbrOfData(), 2u);
    XMLNode machineElement = XMLNode::openFileHelper((tmp / "t.xml").c_str()).getChildNode("root").getChildNode("machine");
    // The children are counters, speed, speed, holder, counters, at positions 0 to 4. The index
    // counts the earlier siblings of the same name, so position 4 gives 1 (second counters),
    // position 2 gives 1 (second speed) and position 0 gives 0.
    EXPECT_EQ(NDynamicSetupGroup::GetNodeIndex(machineElement, machineElement.getChildNode(4)), 1u);
    EXPECT_EQ(NDynamicSetupGroup::GetNodeIndex(machineElement, machineElement.getChildNode(2)), 1u);
    EXPECT_EQ(NDynamicSetupGroup::GetNodeIndex(machineElement, machineElement.getChildNode(0)), 0u);
    // An element without child elements is a value, even an empty "group".
    EXPECT_EQ(machine->GetData("holder")->GetData(), "");
    // With false as last argument a lookup throws when the group does not exist; with true, as
    // used for "sub" further down, it creates it.
    EXPECT_THROW(file.GetGroup("machine", 1, false), NWException);

    // Linking: values pass into the parameters; reading equal values marks nothing.
    file.Merge(live);
    EXPECT_EQ(live.mSpeed.GetValue(), 8);
    EXPECT_EQ(live.mSecond.mCount.GetValue(), 2);
    EXPECT_FALSE(file.HasChanged());
    tmp.WriteFile("eq.xml", "<?xml version=\"1.0\"?>\n<root><machine><speed>8</speed>"
                            "<counters><count>1</count></counters><counters><count>2</count></counters>"
                            "</machine></root>\n");
    file.ImportFromXml(XMLNode::openFileHelper((tmp / "eq.xml").c_str()).getChildNode("root"), false);
    EXPECT_FALSE(file.HasChanged());
    // An erasing pass of the linked group drops what has no parameter.
    file.UpdateParamGroupStructure(true);
    EXPECT_THROW(machine->GetData("holder"), NWException);
    EXPECT_EQ(machine->GetNbrOfData(), 3u); // speed, then label and gain added
    // A differing value marks the stored value changed through the parameter.
    tmp.WriteFile("u.xml", "<?xml version=\"1.0\"?>\n<root><machine><speed>11</speed></machine></root>\n");
    // The document names the speed alone. 11 differs from the 8 in the parameter, so in contrast
    // to the equal values read before, this import leaves a changed mark.
    file.ImportFromXml(XMLNode::openFileHelper((tmp / "u.xml").c_str()).getChildNode("root"), false);
    EXPECT_EQ(live.mSpeed.GetValue(), 11);
    EXPECT_TRUE(machine->GetData("speed")->HasChanged());
}

// A stored number outside its parameter's range, not finite or no whole
// number is refused whether the file is read before or after the parameters
// are linked: the parameter keeps its value, the refusal is logged with the
// file and the name, and the file is written again with the value kept.
TEST(DynamicSetupFile, ANumberOutsideItsRangeIsRefusedAndWrittenBackAsKept)
{
    // speed 0..100000 (1), gain -10..10 (0.5).
    struct Case {
        const char* name;
        const char* text;
        const char* kept; // the value kept when refused, as stored
    };
    // The cases sit on and just beyond the limits: 100001 is one too many, -10 is still allowed.
    // 4294967297 is 2^32 + 1, which cut to 32 bits would become 1, a number within range and equal
    // to the kept one. Only the log entry and the changed mark tell that it was refused.
    const Case cases[] = {
        {"speed", "-1", "1"},          {"speed", "100001", "1"},   {"speed", "4294967297", "1"},
        {"speed", "nan", "1"},         {"speed", "250", nullptr},  {"gain", "-1e9", "0.500000"},
        {"gain", "10.5", "0.500000"},  {"gain", "nan", "0.500000"}, {"gain", "inf", "0.500000"},
        {"gain", "-10", nullptr},      {"gain", "2.25", nullptr},
    };
    TempFolder tmp;
    for (const bool linkedFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " <- " + c.text + (linkedFirst ? ", linked first" : ", read first"));
            tmp.WriteFile("m.xml", std::string("<?xml version=\"1.0\"?>\n<root><machine><") + c.name + ">" + c.text +
                                       "</" + c.name + "></machine></root>\n");
            // The log grows through the whole loop, so its length is noted first and just the part
            // added by this case is searched.
            const std::size_t logged = SysLogText().size();
            Machine live;
            NDynamicSetupFile file(tmp / "m.xml");
            if (linkedFirst) {
                // Linked first, the text meets the parameter's range while the file is being read.
                // Read first, it is stored as plain text and meets the range in Merge. Both ways
                // must end in the same stored value, log entry and changed mark.
                file.Add(live);
                file.Load();
            } else {
                file.Load();
                file.Merge(live);
            }
            ASSERT_TRUE(file.AreValuesLoaded());
            EXPECT_TRUE(live.mSpeed.IsValid());
            EXPECT_TRUE(live.mGain.IsValid());
            NDynamicSetupGroup* machine = file.GetGroup("machine", 0, false);
            const std::string stored = machine->GetData(c.name)->GetData();
            const bool refused = c.kept != nullptr;
            if (refused)
                EXPECT_EQ(stored, c.kept);
            else
                EXPECT_EQ(std::strtod(stored.c_str(), nullptr), std::strtod(c.text, nullptr)) << stored;
            const std::string log = SysLogText().substr(logged);
            if (refused) {
                EXPECT_NE(log.find("m.xml: " + std::string(c.name) + " \"" + c.text + "\" refused"),
                          std::string::npos)
                    << log;
                EXPECT_TRUE(file.HasChanged()) << "the file is written again";
            } else {
                EXPECT_EQ(log.find("refused"), std::string::npos) << log;
            }

            ASSERT_TRUE(file.Save(false));
            const std::string saved = tmp.ReadFile("m.xml");
            const std::string element = std::string("<") + c.name + ">" + stored + "</" + c.name + ">";
            EXPECT_NE(saved.find(element), std::string::npos) << saved;

            Machine again;
            NDynamicSetupFile reread(tmp / "m.xml");
            reread.Add(again);
            reread.Load();
            EXPECT_EQ(again.mSpeed.ToString(), live.mSpeed.ToString());
            EXPECT_EQ(again.mGain.ToString(), live.mGain.ToString());
            // This log part starts at the same offset as the one kept in log, so searching from
            // log.size() skips the refusal already seen. The rewritten file must not cause
            // another.
            EXPECT_EQ(SysLogText().substr(logged).find("refused", log.size()), std::string::npos);
        }
    }
}

TEST(DynamicSetupTree, LinkingErrorsAndDebugListing)
{
    NIntParam speed(3, true);
    speed.Init(3, 0, 10, "speed");
    // An entry links to a parameter of its own name only, so "rate" refuses "speed". Linking an
    // entry that is already linked and unlinking one that is not are errors too.
    NDynamicSetupData other("rate");
    EXPECT_THROW(other.LinkParam(&speed, false), NWException);
    EXPECT_FALSE(other.IsLinkedWithParam());
    EXPECT_THROW(other.UnLinkParam(), NWException);
    NDynamicSetupData data(speed);
    EXPECT_TRUE(data.IsLinkedWithParam(&speed));
    EXPECT_THROW(data.LinkParam(&speed, false), NWException);
    EXPECT_FALSE(data.HasChanged());
    speed = 4;
    EXPECT_EQ(data.GetData(), "4");
    EXPECT_TRUE(data.HasChanged());
    // While linked, the entry follows the parameter. After unlinking it keeps the last text it
    // received, so it still says 4 when the parameter moves on to 5.
    data.UnLinkParam();
    speed = 5;
    EXPECT_EQ(data.GetData(), "4");
    // Linking with import passes the stored text; a value read without a
    // factory default leaves the parameter's own default alone.
    NIntParam rate(1, true);
    rate.Init(1, 0, 10, "rate");
    other.SetData("6");
    other.LinkParam(&rate, true);
    EXPECT_EQ(rate.GetValue(), 6);
    EXPECT_EQ(rate.GetDefaultValue(), 1);
    other.UnLinkParam();

    NDynamicSetupGroup group("g", 0);
    group.AddData(new NDynamicSetupData("a"));
    group.GetData("a")->SetData("1");
    group.GetData("a")->SetDefaultData("2");
    group.AddParam(speed);
    group.GetGroup("sub", 0, true)->AddData(new NDynamicSetupData("b"));
    group.GetGroup("sub", 0, false)->SetIndex(0);
    // Marking covers the group's own values and does not reach into subgroups, which is why b is
    // listed below without the mark.
    group.MarkDataToErase();
    EXPECT_EQ(group.ToDebugString(true, 0),
              ">g #0\n"
              " -a:1  (MARKED TO ERASE)  Default:2\n"
              " -speed:5 * (MARKED TO ERASE)  Default:3\n"
              " >sub #0\n"
              "  -b:   \n");
    // The second argument sets the starting indentation. With false as first argument a subgroup
    // appears as its heading alone, without its values, while the group's own values are still
    // listed.
    EXPECT_EQ(group.ToDebugString(false, 1), " >g #0\n  -a:1  (MARKED TO ERASE)  Default:2\n"
                                            "  -speed:5 * (MARKED TO ERASE)  Default:3\n  >sub #0\n");
    group.DeleteMarkedData();
    EXPECT_EQ(group.GetNbrOfData(), 0u);
    std::string longName(300, 'x');
    NDynamicSetupGroup wide(longName, 0);
    // Uncut, the heading would have 1 + 300 + 4 = 305 characters with its line break; the listing
    // shortens it to 252.
    EXPECT_EQ(wide.ToDebugString(false, 0).size(), 252u);
}

TEST(DynamicSetupTree, DynamicGroupsAreCreatedFromTheStoredContent)
{
    TempFolder tmp;
    tmp.WriteFile("rules.xml", "<?xml version=\"1.0\"?>\n<root>"
                               "<machine><speed>3</speed></machine><machine><speed>4</speed></machine>"
                               "</root>\n");
    std::vector<std::unique_ptr<Machine>> machines; // outlive the file that links them
    NDynamicSetupFile file(tmp / "rules.xml");
    file.Load();
    // The owner creates one parameter group per stored group and links it.
    for (unsigned i = 0; i < file.GetNbrOfGroup("machine"); ++i) {
        machines.push_back(std::make_unique<Machine>());
        // The index selects the stored group that Merge links to, so it has to be set first. The
        // machines are held by pointer because the file refers to them by address, and a growing
        // vector would otherwise move them.
        machines.back()->SetIndex(i);
        file.Merge(*machines.back());
    }
    ASSERT_EQ(machines.size(), 2u);
    EXPECT_EQ(machines[0]->mSpeed.GetValue(), 3);
    EXPECT_EQ(machines[1]->mSpeed.GetValue(), 4);
    file.DumpMemToFile(tmp / "dump.txt");
    EXPECT_EQ(tmp.ReadFile("dump.txt"), file.ToDebugString(true, 0));
    // Removing one at run time removes it from the file at the next save.
    file.Remove(*machines[0]);
    machines[1]->mSpeed = 9;
    ASSERT_TRUE(file.Save(true));
    EXPECT_EQ(tmp.ReadFile("rules.xml").find("<speed>3</speed>"), std::string::npos);
    EXPECT_NE(tmp.ReadFile("rules.xml").find("<speed>9</speed>"), std::string::npos);
}

TEST(DynamicSetupTree, NotificationsAndExportsFromSeveralThreads)
{
    TempFolder tmp;
    Machine live;
    NDynamicSetupFile file(tmp / "m.xml");
    file.Add(live);
    std::atomic<bool> done{false};
    // The owner's own saves and the autosave pass may meet on one file.
    std::thread saver([&] {
        // Three threads save and list the tree while the main thread changes the parameters.
        // Saving, listing and change notifications therefore meet on the same stored texts.
        while (!done)
            file.Save(true);
    });
    std::thread second([&] {
        while (!done)
            file.Save(false);
    });
    std::thread reader([&] {
        while (!done)
            (void)file.ToDebugString(true, 0);
    });
    // Long texts make every notification reallocate the stored text.
    for (int i = 1; i <= 3000; ++i)
        live.mLabel = std::string(static_cast<size_t>(100 + i % 50), static_cast<char>('a' + i % 26));
    live.mSpeed = 12345;
    // The threads are joined before the file and the machine go out of scope. Changes they did not
    // write are picked up by the following Save(true), so the file must end with speed 12345 and
    // the last label, 100 letters k.
    done = true;
    saver.join();
    second.join();
    reader.join();
    ASSERT_TRUE(file.Save(true));
    Machine again;
    NDynamicSetupFile reread(tmp / "m.xml");
    reread.Add(again);
    reread.Load();
    EXPECT_EQ(again.mSpeed.GetValue(), 12345);
    EXPECT_EQ(again.mLabel.GetValue(), live.mLabel.GetValue());
}

// ---------------------------------------------------------------- crash safety

TEST(DynamicSetupFile, KillDuringSaveLeavesAWholeFile)
{
    TempFolder tmp;
    const std::string values = tmp / "m.xml";
    WriteMachineFile(values, 0);
    std::mt19937 random(12345);
    int caughtMidSave = 0;
    int lastSpeed = 0;
    for (int round = 0; round < 25; ++round) {
        // The pipe tells the parent that the child has completed its first Save call; without it
        // the kill could come before any saving had started.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            NLog::mMinLogLevel = 0; // the log thread does not exist here
            Machine live;
            NDynamicSetupFile file(values);
            file.Add(live);
            file.Load();
            for (int i = 1;; ++i) {
                live.mSpeed = live.mSpeed.GetValue() + 1;
                live.mLabel = std::string(static_cast<size_t>(2000 + i % 3000), 'x');
                file.Save(true);
                if (i == 1) {
                    const char byte = 1; // saving has begun
                    (void)!::write(started[1], &byte, 1);
                }
            }
        }
        ::close(started[1]);
        // The parent has closed its own write end by now. If the child dies early the read meets
        // the end of the pipe and returns instead of blocking forever.
        char byte = 0;
        (void)!::read(started[0], &byte, 1);
        ::close(started[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        ::kill(child, SIGKILL);
        // Waiting for the child's end makes sure that it cannot touch the files any more while
        // they are examined, and leaves no zombie behind.
        int status = 0;
        ::waitpid(child, &status, 0);

        if (SetupFixtures::Exists(values + ".tmp"))
            ++caughtMidSave;
        // The values file is always whole and checked ...
        NDynamicSetupFile check(values);
        EXPECT_EQ(ErrorKey([&] { check.LoadFile(values, false); }), "") << "round " << round;
        // ... and a load finds the newest whole save (finishing it when it is the ".tmp").
        Machine live;
        NDynamicSetupFile file(values);
        file.Add(live);
        file.Load();
        ASSERT_TRUE(file.AreValuesLoaded()) << "round " << round;
        EXPECT_GE(live.mSpeed.GetValue(), lastSpeed) << "round " << round; // never an older save
        lastSpeed = live.mSpeed.GetValue();
    }
    EXPECT_GT(lastSpeed, 0); // the children did save
    // A ".tmp" cut short by a kill is passed over and not set aside, so even kills in the middle
    // of a write must leave no ".bad" file.
    EXPECT_EQ(SetupFixtures::CountFiles(tmp.Path(), ".bad"), 0);
    // How often a kill hits an unfinished save depends on timing, so the number is recorded and
    // not tested.
    RecordProperty("KilledWhileATmpExisted", caughtMidSave);
}

// ---------------------------------------------------------------- registry

TEST(DynamicSetupSystem, AutosaveWritesOnlyChangedFilesEverySecond)
{
    TempFolder tmp;
    Machine a("a");
    Machine b("b");
    NDynamicSetupFile fileA(tmp / "a.xml");
    NDynamicSetupFile fileB(tmp / "b.xml");
    fileA.Add(a);
    fileB.Add(b);
    ASSERT_TRUE(fileA.Save(false));
    ASSERT_TRUE(fileB.Save(false));
    NDynamicSetupSystem::Add(&fileA);
    NDynamicSetupSystem::Add(&fileB);
    EXPECT_TRUE(NDynamicSetupSystem::AreSetupFilesLoaded() == false); // never loaded
    // Both files exist from the saves above. The inode of b is noted before autosave starts, so
    // that a needless write at any later point would show.
    const ino_t inodeB = SetupFixtures::Inode(tmp / "b.xml");
    NDynamicSetupSystem::EnableAutoSave();

    a.mSpeed = 777;
    // The test polls instead of sleeping for a fixed time: it goes on as soon as the value is in
    // the file and gives up after 10 seconds on a slow machine.
    const auto start = std::chrono::steady_clock::now();
    while (tmp.ReadFile("a.xml").find("<speed>777</speed>") == std::string::npos
           && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(tmp.ReadFile("a.xml").find("<speed>777</speed>"), std::string::npos);
    // Nothing changed since: the next passes write nothing.
    const ino_t inodeA = SetupFixtures::Inode(tmp / "a.xml");
    // 2.5 seconds leave room for at least two passes of one second each.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(SetupFixtures::Inode(tmp / "a.xml"), inodeA);
    EXPECT_EQ(SetupFixtures::Inode(tmp / "b.xml"), inodeB);

    // The registry was given the addresses of local objects. They are taken out before they go out
    // of scope, which also leaves it empty for the next test.
    NDynamicSetupSystem::Remove(&fileA);
    NDynamicSetupSystem::Remove(&fileB);
    NDynamicSetupSystem::Destroy();
}

TEST(DynamicSetupSystem, LoadedFlagsOfTheRegisteredFiles)
{
    TempFolder tmp;
    WriteMachineFile(tmp / "a.xml", 1);
    // Both objects read the same good values file, but the first also names a default file that
    // does not exist. Its values flag becomes true and its defaults flag stays false, so IsLoaded
    // is false for it, and that one file makes the registry's answer about defaults false.
    NDynamicSetupFile withDefaults(tmp / "a.xml", tmp / "missing-defaults.xml");
    NDynamicSetupFile plain(tmp / "a.xml");
    EXPECT_TRUE(NDynamicSetupSystem::AreDefaultsFilesLoaded()); // none registered
    EXPECT_TRUE(NDynamicSetupSystem::AreSetupFilesLoaded());
    NDynamicSetupSystem::Add(&withDefaults);
    NDynamicSetupSystem::Add(&plain);
    withDefaults.Load();
    plain.Load();
    EXPECT_FALSE(withDefaults.IsLoaded());
    EXPECT_TRUE(plain.IsLoaded()); // no default file: the values flag alone
    EXPECT_FALSE(NDynamicSetupSystem::AreDefaultsFilesLoaded());
    EXPECT_TRUE(NDynamicSetupSystem::AreSetupFilesLoaded());
    NDynamicSetupSystem::Remove(&withDefaults);
    NDynamicSetupSystem::Remove(&plain);
    NDynamicSetupSystem::Destroy();
}
