// What the setup files found damaged leave for the operator: the file, its
// set-aside copy and what is used in its place; and what a damaged copy still
// tells of one value.
#include "nutils/param/NIntParam.h"
#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/setup/NSetupDamage.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/tests/SetupFixtures.h"
#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace NUtils;

namespace {

// Exercises the record of files set aside as damaged, and the scan that recovers one value from a
// damaged copy. The first test loads damaged and missing files through NSetupSystem and
// NDynamicSetupFile, then collects with Take() what both left in one shared record. The second
// runs WholeElementText over hand-written fragments and needs nothing from the first.
TEST(SetupDamage, EachFileSetAsideIsRecordedWithItsCopyAndWhatIsUsedInItsPlace)
{
    const auto runner = std::make_shared<NFakeCommandRunner>();
    NScopedCommandRunner scoped(runner);
    TempFolder tmp;
    const std::string previousPath = NSetupSystem::GetPath();
    NSetupSystem::SetPath(tmp.Path().string() + "/");
    // The record outlives a single test, so entries left by earlier ones are dropped here;
    // otherwise the count of three below would not hold.
    NSetupDamage::Take();

    // Version 1: a file cut short, and one that is missing.
    NIntParam speed(true);
    speed.Init(1, 0, 1000, "speed");
    NIntParam depth(true);
    depth.Init(2, 0, 1000, "depth");
    tmp.WriteFile("cut.xml", "<?xml version=\"1.0\"?>\n<root><speed>99</speed>");
    NSetupSystem::Add("cut.xml:/", &speed);
    NSetupSystem::Add("none.xml:/", &depth);
    EXPECT_EQ(NSetupSystem::Load("cut.xml:/"), NSetupReadResult::DAMAGED);
    EXPECT_EQ(NSetupSystem::Load("none.xml:/"), NSetupReadResult::MISSING);

    // Version 2: a damaged values file over factory values, and one without.
    const std::string factory = tmp / "machine.default.xml";
    {
        SetupFixtures::Machine m;
        m.mSpeed = 10;
        NDynamicSetupFile file(factory);
        file.Add(m);
        ASSERT_TRUE(file.Save(false));
    }
    // Cut inside the speed element, so this text cannot be parsed and the factory file has to
    // stand in for it.
    tmp.WriteFile("machine.xml", "<?xml version=\"1.0\"?>\n<root><speed>4");
    tmp.WriteFile("plain.xml", "not xml");
    SetupFixtures::Machine live;
    NDynamicSetupFile withFactory(tmp / "machine.xml", factory);
    withFactory.Add(live);
    withFactory.Load();
    SetupFixtures::Machine other;
    NDynamicSetupFile plain(tmp / "plain.xml");
    plain.Add(other);
    plain.Load();

    // Four files were loaded badly but only three are told, in load order: none.xml was missing,
    // so there was nothing to set aside.
    const std::vector<NSetAsideFile> told = NSetupDamage::Take();
    ASSERT_EQ(told.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {tmp / "cut.xml", ""}, {tmp / "machine.xml", factory}, {tmp / "plain.xml", ""}};
    for (size_t i = 0; i < told.size(); ++i) {
        SCOPED_TRACE(told[i].mFile);
        // The recorded path may be spelled differently, for instance with a doubled slash, so it
        // is normalised before the comparison.
        EXPECT_EQ(std::filesystem::path(told[i].mFile).lexically_normal(), expected[i].first);
        EXPECT_EQ(told[i].mFactory, expected[i].second);
        // With start position 0, rfind can match only at the beginning, which makes this a prefix
        // test: the copy is named after the file, a dot and a further suffix.
        EXPECT_EQ(told[i].mAside.rfind(told[i].mFile + ".", 0), 0u) << told[i].mAside;
        EXPECT_TRUE(SetupFixtures::Exists(told[i].mAside));
        // Take() has already handed the entries out, yet the copy can still be looked up by the
        // file's path.
        EXPECT_EQ(NSetupDamage::AsideOf(expected[i].first), told[i].mAside);
    }
    EXPECT_TRUE(NSetupDamage::Take().empty()) << "taken once";
    NSetupDamage::AddKept(tmp / "cut.xml", "speed");
    EXPECT_TRUE(NSetupDamage::Take().empty()) << "a note on a record taken already is not told again";

    // NSetupSystem holds pointers to these two locals, so they are removed before they go out of
    // scope.
    NSetupSystem::Remove("cut.xml:/", &speed);
    NSetupSystem::Remove("none.xml:/", &depth);
    NSetupSystem::SetPath(previousPath);
}

TEST(SetupDamage, AValueIsReadFromADamagedCopyOnlyWhereItStandsWhole)
{
    TempFolder tmp;
    struct Case {
        const char* text;
        std::optional<std::string> value;
    };
    // No case closes root, so none is well-formed and the value must be found without a full
    // parse. In the first, Flag ends before the cut in Other and gives "true", although it is
    // nested in hardware.
    const std::vector<Case> cases = {
        {"<root><hardware><Flag valid=\"yes\" empty=\"no\">true</Flag><Other>tr", "true"},
        {"<root><Flag>false</Flag>", "false"},
        {"<root><Flag valid=\"yes\" empty=\"no\">tr", std::nullopt},          // cut inside
        {"<root><Flag valid=\"yes\" em", std::nullopt},                       // cut inside the tag
        {"<root><Flag>true</Flag><Flag>false</Flag>", std::nullopt},          // twice
        {"<root><Flag>true</Flag><Flag>fa", std::nullopt},                    // twice, once cut
        {"<root><Flag valid=\"no\" empty=\"no\">true</Flag>", std::nullopt},  // marked as no value
        {"<root><Flag valid=\"yes\" empty=\"yes\">true</Flag>", std::nullopt},
        {"<root><Flag><x>true</x></Flag>", std::nullopt},                     // not text
        {"<root><FlagTwo>true</FlagTwo>", std::nullopt},                      // another name
        {"<root><Flag/>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tmp.WriteFile("copy.bad", c.text);
        EXPECT_EQ(NSetupDamage::WholeElementText(tmp / "copy.bad", "Flag"), c.value);
    }
    EXPECT_EQ(NSetupDamage::WholeElementText(tmp / "none.bad", "Flag"), std::nullopt);
    EXPECT_EQ(NSetupDamage::WholeElementText(tmp.Path().string(), "Flag"), std::nullopt) << "a folder";
}

} // namespace
