// The version-1 registry. The autosave test comes first: every test ends with
// ShutDown, which stops the autosave thread for the rest of the process.

#include "nutils/file/NSafeFile.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/system/NDiskSpace.h"
#include "nutils/thread/NLog.h"
#include "nutils/setup/NSetupSystem.h"

#include "nutils/tests/SetupFixtures.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/tests/XmlCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

using namespace NUtils;
using SetupFixtures::Inode;

namespace {

class SetupSystemTest : public ::testing::Test {
protected:
    SetupSystemTest()
    {
        mSpeed.Init(1, 0, 1000, "speed");
        mDepth.Init(2, 0, 1000, "depth");
        mProbe.Init(3, 0, 1000, "probe");
    }
    void SetUp() override { NSetupSystem::SetPath(mTmp.Path().string() + "/"); }
    void TearDown() override
    {
        for (const char* key : {"prefs.xml", "preferences.xml"})
            NSetupSystem::RemoveParamGroup(key);
        NSetupSystem::ShutDown();
    }
    std::string Path(const std::string& name) const { return mTmp / name; }
    std::string Read(const std::string& name) const { return mTmp.ReadFile(name); }
    bool WaitFor(const std::string& name, const std::string& text, int seconds)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
            if (Read(name).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    static std::string SysLog()
    {
        NLog::GetInstance()->WriteAll();
        std::ifstream in(NLog::GetInstance()->GetLogFileName(NLog::LOG_SYS), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<NFakeCommandRunner> mRunner = std::make_shared<NFakeCommandRunner>();
    NScopedCommandRunner mScoped{mRunner};
    TempFolder mTmp;
    // Members, so that they outlive the ShutDown of TearDown.
    NIntParam mSpeed{1, true};
    NIntParam mDepth{2, true};
    NIntParam mProbe{3, true};
    SetupFixtures::Machine mPrefs{"root"};
};

TEST_F(SetupSystemTest, AutosaveWritesOnlyChangedFilesAtItsPeriod)
{
    NSetupSystem::Add("a.xml:/", &mSpeed);
    NSetupSystem::Add("b.xml:/", &mDepth);
    NSetupSystem::Save(false);
    const ino_t a = Inode(Path("a.xml"));
    const ino_t b = Inode(Path("b.xml"));
    ASSERT_NE(a, 0u);
    // A whole-file group without a file is written at the next pass, changed or not.
    NSetupSystem::AddParamGroup("prefs.xml", &mPrefs, true);
    NSetupSystem::EnableAutoSave(1);

    mSpeed = 55;
    EXPECT_TRUE(WaitFor("a.xml", ">55</speed>", 10));
    EXPECT_TRUE(WaitFor("prefs.xml", "<speed", 10));
    const ino_t a2 = Inode(Path("a.xml"));
    const ino_t prefs = Inode(Path("prefs.xml"));
    EXPECT_NE(a2, a);
    // Two more periods without a change write nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Inode(Path("a.xml")), a2);
    EXPECT_EQ(Inode(Path("b.xml")), b);
    EXPECT_EQ(Inode(Path("prefs.xml")), prefs);
    // A change of a whole-file group is written too.
    mPrefs.mSpeed = 66;
    EXPECT_TRUE(WaitFor("prefs.xml", ">66</speed>", 10));
}

TEST_F(SetupSystemTest, RegisterLoadAndSaveAtAddresses)
{
    NSetupSystem::Add("m.xml:/hardware/", &mSpeed);
    NSetupSystem::Add("m.xml:/", &mDepth);
    NSetupSystem::Add("probe.xml:/", &mProbe);
    NSetupSystem* setup = NSetupSystem::GetSetup();
    NSetupFile* m = setup->FindFile("m.xml");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetParam("depth"), &mDepth);
    ASSERT_NE(m->GetGroup("hardware"), nullptr);
    EXPECT_EQ(m->GetGroup("hardware")->GetParam("speed"), &mSpeed);

    NSetupSystem::Save(false);
    EXPECT_TRUE(XmlCheck::WellFormed(Path("m.xml")));
    EXPECT_TRUE(XmlCheck::WellFormed(Path("probe.xml")));
    EXPECT_EQ(mRunner->Calls().size(), 2u); // one flush per written file

    // Only the part below the address is read.
    mTmp.WriteFile("m.xml", "<?xml version=\"1.0\"?>\n<root><depth>20</depth>"
                            "<hardware><speed>10</speed></hardware></root>\n");
    NSetupSystem::Load("m.xml:/hardware/");
    EXPECT_EQ(mSpeed.GetValue(), 10);
    EXPECT_EQ(mDepth.GetValue(), 2);
    NSetupSystem::Load("m.xml:/");
    EXPECT_EQ(mDepth.GetValue(), 20);

    // Save (true, address) ignores the address and writes every changed file.
    NSetupSystem::Save(false);
    const ino_t mInode = Inode(Path("m.xml"));
    const ino_t probeInode = Inode(Path("probe.xml"));
    mSpeed = 11;
    NSetupSystem::Save(true, "probe.xml:/");
    EXPECT_NE(Inode(Path("m.xml")), mInode);
    EXPECT_EQ(Inode(Path("probe.xml")), probeInode);
    // Save (false, address) writes that file only.
    NSetupSystem::Save(false, "probe.xml:/");
    EXPECT_NE(Inode(Path("probe.xml")), probeInode);

    // An address naming a file never registered creates it in the registry.
    EXPECT_EQ(setup->FindFile("new.xml"), nullptr);
    NSetupSystem::Load("new.xml:/");
    EXPECT_EQ(setup->FindFile("new.xml"), nullptr);
    EXPECT_NE(setup->GetFile("new.xml"), nullptr);
    EXPECT_EQ(setup->FindFile("new.xml"), setup->GetFile("new.xml"));
}

TEST_F(SetupSystemTest, RemovingTheLastParameterUnlinksEmptiedGroups)
{
    NSetupSystem::Add("r.xml:/a/b/", &mSpeed);
    NSetupSystem::Add("r.xml:/a/", &mDepth);
    NSetupFile* r = NSetupSystem::GetSetup()->FindFile("r.xml");
    NSetupSystem::Remove("r.xml:/a/b/", &mSpeed);
    ASSERT_NE(r->GetGroup("a"), nullptr);
    EXPECT_EQ(r->GetGroup("a")->GetGroup("b"), nullptr);
    NSetupSystem::Add("r.xml:/a/b/", &mSpeed);
    NSetupSystem::Remove("r.xml:/a/", &mDepth); // "a" still holds "b"
    ASSERT_NE(r->GetGroup("a"), nullptr);
    NSetupSystem::Remove("r.xml:/a/b/", &mSpeed); // "b", then the emptied "a"
    EXPECT_EQ(r->GetNbrOfGroup(), 0u);

    // A group's parameters (not its sub-groups) at the address followed by its name.
    NSetupSystem::Add("g.xml:/", &mPrefs);
    NSetupFile* g = NSetupSystem::GetSetup()->FindFile("g.xml");
    ASSERT_NE(g->GetGroup("root"), nullptr);
    EXPECT_EQ(g->GetGroup("root")->GetNbrOfParam(), 3u);
    EXPECT_EQ(g->GetGroup("root")->GetNbrOfGroup(), 0u);
}

TEST_F(SetupSystemTest, WholeFileGroups)
{
    mTmp.WriteFile("preferences.xml", "<?xml version=\"1.0\"?>\n<root><speed>42</speed>"
                                      "<counters><count>5</count></counters></root>\n");
    NSetupSystem::AddParamGroup("preferences.xml:/", &mPrefs, true); // same key as "preferences.xml"
    NSetupSystem::LoadParamGroup("unknown.xml");                      // no entry: nothing
    NSetupSystem::LoadParamGroup("preferences.xml");
    EXPECT_EQ(mPrefs.mSpeed.GetValue(), 42);
    EXPECT_EQ(mPrefs.mFirst.mCount.GetValue(), 5);
    EXPECT_EQ(mPrefs.mSecond.mCount.GetValue(), 5);
    mPrefs.SetChanged(false);
    const ino_t before = Inode(Path("preferences.xml"));
    NSetupSystem::SaveParamGroups();
    EXPECT_EQ(Inode(Path("preferences.xml")), before); // unchanged and present
    mPrefs.mSpeed = 43;
    NSetupSystem::SaveParamGroups();
    EXPECT_NE(Read("preferences.xml").find(">43</speed>"), std::string::npos);
    EXPECT_FALSE(mPrefs.IsChanged());
    EXPECT_TRUE(XmlCheck::WellFormed(Path("preferences.xml")));
    EXPECT_TRUE(mRunner->Calls().empty());
}

TEST_F(SetupSystemTest, DamagedFileIsSetAsideNotOverwritten)
{
    const std::string damaged = "<?xml version=\"1.0\"?>\n<root><speed>99</speed>"; // cut short
    mTmp.WriteFile("m.xml", damaged);
    mTmp.WriteFile("preferences.xml", "garbage");
    NSetupSystem::Add("m.xml:/", &mSpeed);
    NSetupSystem::AddParamGroup("preferences.xml", &mPrefs, true);
    NSetupSystem::Load("m.xml:/");
    NSetupSystem::LoadParamGroup("preferences.xml");
    EXPECT_EQ(mSpeed.GetValue(), 1);
    EXPECT_NE(SysLog().find("Damaged setup file " + Path("m.xml") + " set aside as " + Path("m.xml.")),
              std::string::npos);
    // The start-up save writes fresh files beside the damaged ones.
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    EXPECT_NE(Read("m.xml").find(">1</speed>"), std::string::npos);
    EXPECT_TRUE(SetupFixtures::Exists(Path("preferences.xml")));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mTmp.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("m.xml.", 0) == 0 && entry.path().extension() == ".bad") {
            EXPECT_EQ(Read(name), damaged);
            ++aside;
        }
    }
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(SetupFixtures::CountFiles(mTmp.Path(), "preferences.xml."), 1);
    // A missing file is not damaged: nothing is set aside.
    NSetupSystem::Add("fresh.xml:/", &mDepth);
    NSetupSystem::Load("fresh.xml:/");
    EXPECT_EQ(SetupFixtures::CountFiles(mTmp.Path(), ".bad"), 2);
}

TEST_F(SetupSystemTest, FailedSaveIsRetried)
{
    NSetupSystem::Add("f.xml:/", &mSpeed);
    NSetupSystem::Save(false);
    mSpeed = 7;
    std::filesystem::create_directory(Path("f.xml.tmp"));
    NSetupSystem::Save(true);
    EXPECT_EQ(Read("f.xml").find(">7</speed>"), std::string::npos);
    EXPECT_TRUE(mSpeed.HasValueChanged());
    std::filesystem::remove(Path("f.xml.tmp"));
    NSetupSystem::Save(true);
    EXPECT_NE(Read("f.xml").find(">7</speed>"), std::string::npos);
    EXPECT_FALSE(mSpeed.HasValueChanged());
}

// A full disk: no write is begun, the old file stays whole, and the reason
// names the folder and the lack of room; with room again the file is written.
TEST_F(SetupSystemTest, AFullDiskRefusesTheSaveOfAParameterWithItsCause)
{
    NSetupSystem::Add("f.xml:/hardware/", &mSpeed);
    NSetupSystem::AddParamGroup("prefs.xml", &mPrefs, true);
    NSetupSystem::Save(false);
    NSetupSystem::SaveParamGroups();
    const std::string kept = Read("f.xml");
    const std::string keptPrefs = Read("prefs.xml");
    auto disk = std::make_shared<NFakeDiskSpace>();
    NScopedDiskSpace full(disk);
    disk->SetFreeBytes(NSafeFile::kRoomBeyondContent);

    mSpeed = 9;
    mPrefs.mSpeed = 9;
    for (NParam* param : {static_cast<NParam*>(&mSpeed), static_cast<NParam*>(&mPrefs.mSpeed)}) {
        std::string why;
        EXPECT_EQ(NSetupSystem::SaveFileOf(param, &why), std::optional<bool>(false)) << param->GetName();
        EXPECT_NE(why.find(mTmp.Path().string() + ": no space left"), std::string::npos) << why;
    }
    EXPECT_EQ(Read("f.xml"), kept);
    EXPECT_EQ(Read("prefs.xml"), keptPrefs);
    EXPECT_FALSE(SetupFixtures::Exists(Path("f.xml.tmp")));
    EXPECT_TRUE(mSpeed.HasValueChanged());
    EXPECT_NE(SysLog().find("no space left"), std::string::npos);
    // A parameter of no registered file has nothing to save.
    EXPECT_EQ(NSetupSystem::SaveFileOf(&mDepth), std::nullopt);

    disk->SetFreeBytes(std::nullopt);
    EXPECT_EQ(NSetupSystem::SaveFileOf(&mSpeed), std::optional<bool>(true));
    EXPECT_EQ(NSetupSystem::SaveFileOf(&mPrefs.mSpeed), std::optional<bool>(true));
    EXPECT_NE(Read("f.xml").find(">9</speed>"), std::string::npos);
    EXPECT_NE(Read("prefs.xml").find(">9</speed>"), std::string::npos);
    EXPECT_FALSE(mSpeed.HasValueChanged());
    // Saved alone: no system-wide flush is run for it.
    EXPECT_EQ(mRunner->Calls().size(), 1u);
}

TEST_F(SetupSystemTest, ShutDownSavesAndEmptiesTheRegistry)
{
    NSetupSystem::Add("s.xml:/a/b/", &mSpeed);
    NSetupSystem::Add("s.xml:/", &mDepth);
    NSetupSystem::Save(false);
    mSpeed = 9;
    NSetupSystem::ShutDown();
    EXPECT_NE(Read("s.xml").find(">9</speed>"), std::string::npos);
    EXPECT_EQ(NSetupSystem::GetSetup()->FindFile("s.xml"), nullptr);
}

} // namespace
