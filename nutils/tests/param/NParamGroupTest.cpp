/*
 * Checks parameter groups, setup groups and setup addresses through a small tree built from test
 * classes. A parameter stores a value, marks itself changed and notifies, which is how a change
 * deep in the tree reaches the flag at its root. Groups hold their parameters and sub-groups as
 * members and register them with the base class, so construction and copying must leave the lists
 * pointing at the object's own members. Copying between trees passes values as text, and refusals
 * are read back from the system log.
 */
#include "nutils/param/NParamGroup.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace NUtils;

namespace {
// What the log wrote to its system category so far.
std::string SysLog()
{
    // The log is written out before the file is opened, since the text is read back from disk.
    NLog::GetInstance()->WriteAll();
    std::ifstream in(NLog::GetLogPath() + "sys.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A small integer parameter: enough of a kind to exercise groups.
class TestParam : public NParam {
public:
    explicit TestParam(const std::string& name, int value = 0) : NParam(INT_PARAM, name, false), mValue(value)
    {
        mEmpty = false;
    }
    // The base is built anew from the name instead of being copied, because a copied observable
    // keeps the observers of its source. Name, value and default carry over.
    TestParam(const TestParam& other) : NParam(INT_PARAM, other.GetName(), false), mValue(other.mValue),
                                        mDefault(other.mDefault)
    {
        mEmpty = false;
    }

    // The value is stored before observers are told, so they read the new one. Without SetChanged
    // the notification would reach nobody. There is no comparison with the old value: setting an
    // equal value notifies too.
    void Set(int value)
    {
        mValue = value;
        mValueChanged = true;
        SetChanged(true, nullptr);
        NotifyObservers();
    }
    int Get() const { return mValue; }
    int GetDefault() const { return mDefault; }

    bool IsValid() const override { return true; }
    void SetValueAsString(const std::string& text, bool, void*, bool) override
    {
        // Gives the copy tests a value that is refused. The throw comes before Set, so the old
        // value stays and no observer is told.
        if (text == "bad")
            throw std::runtime_error("bad value");
        Set(std::stoi(text));
    }
    // Text that is not a number makes std::stoi throw before the assignment, so the old default
    // stays. Nothing is notified, unlike a change of the value.
    void SetDefaultValueAsString(const std::string& text) override { mDefault = std::stoi(text); }
    bool IsSetToDefault() const override { return mValue == mDefault; }
    // Goes through Set, so a reset counts as a change and is notified like one.
    void ResetToDefault() override { Set(mDefault); }
    std::string GetDefaultToString() const override { return std::to_string(mDefault); }
    std::string ToString() const override { return std::to_string(mValue); }
    void UpdateFromLink() override {}
    void AutoEnableLink() override {}

private:
    int mValue;
    int mDefault = 0;
};

// A settings block holding its parameters and a sub-group as members, as the
// system's groups do.
class Lens : public NParamGroup {
public:
    // Passing the parent to the base is enough to enter this group in the parent's list. The
    // parameters are added in the body, once they are constructed.
    Lens(const std::string& name, NParamGroup* parent) : NParamGroup(name, parent), mPower("power", 1), mAxis("axis", 2)
    {
        Add(mPower);
        Add(mAxis);
    }
    // The base copy starts with empty lists, so AdoptMembers has to run for the copy to list its
    // parameters. It runs in the body, when the copied members exist.
    Lens(const Lens& other) : NParamGroup(other), mPower(other.mPower), mAxis(other.mAxis) { AdoptMembers(other); }
    TestParam mPower;
    TestParam mAxis;
};

class Job : public NParamGroup {
public:
    // The lenses enter themselves in this group while it is being constructed, which works because
    // the NParamGroup base is complete by then. Members are built in declaration order, so mLeft
    // gets index 0 and mRight index 1.
    Job() : NParamGroup("job"), mNumber("number", 7), mLeft("Lens", this), mRight("Lens", this) { Add(mNumber); }
    // The lenses are copied without naming a parent. After AdoptMembers they belong to the new
    // job, in the same order as in the source.
    Job(const Job& other) : NParamGroup(other), mNumber(other.mNumber), mLeft(other.mLeft), mRight(other.mRight)
    {
        AdoptMembers(other);
    }
    TestParam mNumber;
    Lens mLeft;
    Lens mRight;
};

// A derived group that keeps the default copy.
class Plain : public NParamGroup {
public:
    Plain() : NParamGroup("plain"), mValue("value", 3) { Add(mValue); }
    TestParam mValue;
};
} // namespace

TEST(NSetupGroup, ListsAndChanges)
{
    NSetupGroup root("root"), sub("sub");
    TestParam a("a"), a2("a"), b("b");
    root.AddParam(&a);
    // The same parameter is taken once, but a different one with an equal name is accepted: three
    // calls leave two entries, and a lookup by name finds the first.
    root.AddParam(&a);
    root.AddParam(&a2);
    EXPECT_EQ(root.GetNbrOfParam(), 2u);
    EXPECT_EQ(root.GetParam("a"), &a);
    EXPECT_EQ(root.GetParam("zz"), nullptr);
    root.AddGroup(&sub);
    // Groups, unlike parameters, may be entered twice. RemoveGroup then takes out one entry, so
    // sub is still found afterwards.
    root.AddGroup(&sub);
    EXPECT_EQ(root.GetNbrOfGroup(), 2u);
    root.RemoveGroup("sub");
    EXPECT_EQ(root.GetNbrOfGroup(), 1u);
    EXPECT_EQ(root.GetGroup("sub"), &sub);
    sub.AddParam(&b);
    EXPECT_FALSE(root.HasChanged());
    // The change of b shows in both groups above it, and goes from the root again once b itself is
    // marked saved.
    b.Set(5);
    EXPECT_TRUE(sub.HasChanged());
    EXPECT_TRUE(root.HasChanged());
    b.SetSaved();
    EXPECT_FALSE(root.HasChanged());
    // Removal goes by the object, not by its name: a2, also called "a", stays.
    root.RemoveParam(&a);
    EXPECT_EQ(root.GetParam("a"), &a2);
    NSetupGroup copy(root);
    EXPECT_EQ(copy.GetParam(0u), &a2);
    root.ClearGroups();
    EXPECT_EQ(root.GetNbrOfGroup(), 0u);
}

TEST(NSetupAddress, FileAndFolders)
{
    struct Case {
        const char* address;
        const char* file;
        unsigned folders;
        std::vector<std::string> names; // GetFolder(0), (1), (2)
    } cases[] = {
        {"probe.xml:/", "probe.xml", 0, {"", "(none)", "(none)"}},
        {"XzcAxes.xml:/ReferencePositions/", "XzcAxes.xml", 1, {"ReferencePositions", "", "(none)"}},
        {"machine.xml:/hardware/axes/", "machine.xml", 2, {"hardware", "axes", ""}},
        {"plain.xml", "plain.xml", 0, {"(none)", "(none)", "(none)"}},
    };
    // The text after ":/" is split at slashes. The piece behind the last slash is empty and not
    // counted as a folder, and positions beyond it read "(none)". For "/hardware/axes/" that gives
    // two folders and then an empty name at position 2. Without ":/" even position 0 reads
    // "(none)".
    for (auto& c : cases) {
        NSetupAddress address(c.address);
        EXPECT_EQ(address.GetFileName(), c.file) << c.address;
        EXPECT_EQ(address.GetNumberOfFolder(), c.folders) << c.address;
        for (unsigned n = 0; n < 3; ++n)
            EXPECT_EQ(address.GetFolder(n), c.names[n]) << c.address << " folder " << n;
    }
}

TEST(NParamGroup, TreeIndexesPathsAndLookups)
{
    Job job;
    EXPECT_EQ(job.mLeft.GetIndex(), 0u);
    EXPECT_EQ(job.mRight.GetIndex(), 1u);
    EXPECT_EQ(job.GetNumberOfGroup("Lens"), 2u);
    // An empty name counts the sub-groups whatever they are called.
    EXPECT_EQ(job.GetNumberOfGroup(""), 2u);
    EXPECT_EQ(job.GetNumberOfGroup("Frame"), 0u);
    // The index is not part of the path, so both lenses have the same one.
    EXPECT_EQ(job.mRight.GetPath(), "/job/Lens/");
    EXPECT_EQ(job.GetPath(), "/job/");
    EXPECT_EQ(job.GetDescription(), "job");

    job.Add(job.mLeft); // already held: nothing changes
    EXPECT_EQ(job.GetNumberOfGroup(""), 2u);
    EXPECT_EQ(job.mLeft.GetIndex(), 0u);

    EXPECT_EQ(job.GetParam("number"), &job.mNumber);
    // The lookup by name does not descend into sub-groups: "power" exists in both lenses, yet the
    // job throws. A setup group answers nullptr for an unknown name instead.
    EXPECT_THROW(job.GetParam("power"), NWException);
    try {
        job.GetParam("missing");
    } catch (const NWException& e) {
        EXPECT_NE(e.ToString().find("Unable to find param by named in NParamGroup"), std::string::npos);
    }
    EXPECT_THROW(job.GetGroup(2), std::out_of_range);
    EXPECT_EQ(&job.GetGroup(1), &job.mRight);
    // Counts the whole tree: the job's number plus two parameters in each of two lenses.
    EXPECT_EQ(job.GetAllParams().size(), 5u);
    // The setup-group side is kept in step.
    EXPECT_EQ(job.NSetupGroup::GetNbrOfGroup(), 2u);
    EXPECT_EQ(job.NSetupGroup::GetNbrOfParam(), 1u);

    // Renaming changes the parameter group's name, while the setup group keeps the one given at
    // construction.
    job.Rename("order");
    EXPECT_EQ(job.GetName(), "order");
    EXPECT_EQ(job.NSetupGroup::GetName(), "job");

    job.Remove(job.mLeft);
    EXPECT_EQ(job.GetNumberOfGroup(""), 1u);
    EXPECT_EQ(job.NSetupGroup::GetNbrOfGroup(), 1u);
}

TEST(NParamGroup, RootChangedFlagFollowsEveryParameterOfTheTree)
{
    Job job;
    EXPECT_FALSE(job.IsChanged());
    job.mRight.mAxis.Set(90);
    EXPECT_TRUE(job.IsChanged());
    EXPECT_FALSE(job.mRight.IsChanged()) << "only the root raises its flag";
    // The flag stays raised until it is cleared here, so the next check shows the effect of
    // mNumber alone.
    job.SetChanged(false);
    job.mNumber.Set(8);
    EXPECT_TRUE(job.IsChanged());

    // A removed group's parameters still reach the root.
    job.SetChanged(false);
    job.Remove(job.mLeft);
    job.mLeft.mPower.Set(3);
    EXPECT_TRUE(job.IsChanged());

    // A notification restricted to the HMI bindings does not reach the root.
    job.SetChanged(false);
    // A restriction lasts for one notification that runs, so it is set before the change is marked
    // and notified.
    job.mNumber.RestrictNotificationsTo(OBSERVER_HMI);
    job.mNumber.SetChanged(true, nullptr);
    job.mNumber.NotifyObservers();
    EXPECT_FALSE(job.IsChanged());
}

TEST(NParamGroup, CopyFromAndDefaultsFromAnotherTree)
{
    Job source, target;
    source.mNumber.Set(42);
    source.mLeft.mPower.Set(-2);
    source.mRight.mPower.Set(3);
    // Sub-groups are matched by position: swap names in the target to show it.
    target.mLeft.Rename("Other");
    target.CopyFromGroup(source);
    EXPECT_EQ(target.mNumber.Get(), 42);
    EXPECT_EQ(target.mLeft.mPower.Get(), -2);
    EXPECT_EQ(target.mRight.mPower.Get(), 3);

    // A value the target refuses, and a parameter it does not have, are skipped; the copy goes on.
    class BadText : public TestParam {
    public:
        using TestParam::TestParam;
        std::string ToString() const override { return "bad"; }
    };
    // This source has a sub-group "X" at position 0, which is matched with the target's mLeft
    // although that is named "Other". Its power of 77 arrives there, while the number's text "bad"
    // is refused and 42 stays.
    NParamGroup loose("job");
    BadText refused("number");
    TestParam unknown("unknown", 5);
    NParamGroup sub0("X", &loose);
    TestParam power("power", 77);
    sub0.Add(power);
    loose.Add(refused);
    loose.Add(unknown);
    target.CopyFromGroup(loose);
    EXPECT_EQ(target.mNumber.Get(), 42);
    EXPECT_EQ(target.mLeft.mPower.Get(), 77);
    // A null source is accepted and copies nothing. The cast selects the pointer overload.
    target.CopyFromGroup(static_cast<const NParamGroup*>(nullptr));
    // ...but the refusal does not vanish: the log says what and why.
    EXPECT_NE(SysLog().find("Copying the value of /job/number failed: bad value"), std::string::npos);

    // A default the target refuses is logged the same way.
    class BadDefault : public TestParam {
    public:
        using TestParam::TestParam;
        std::string GetDefaultToString() const override { return "not a number"; }
    };
    NParamGroup defaults("job");
    BadDefault badDefault("number");
    defaults.Add(badDefault);
    target.CopyDefaultsFromGroup(&defaults, {});
    EXPECT_NE(SysLog().find("Copying the default of /job/number failed"), std::string::npos);

    source.mNumber.SetDefaultValueAsString("11");
    source.mLeft.mPower.SetDefaultValueAsString("12");
    source.mLeft.mAxis.SetDefaultValueAsString("13");
    target.mNumber.Set(0);
    // Exceptions are named by the target's parameters, not the source's: mAxis keeps its default
    // of 0 although the source offers 13.
    target.CopyDefaultsFromGroup(&source, {&target.mLeft.mAxis});
    EXPECT_EQ(target.mNumber.GetDefault(), 11);
    EXPECT_EQ(target.mLeft.mPower.GetDefault(), 12);
    EXPECT_EQ(target.mLeft.mAxis.GetDefault(), 0) << "excepted";
    EXPECT_EQ(target.mNumber.Get(), 0) << "values are not touched";
}

TEST(NParamGroup, DefaultsResetAndDebugPrint)
{
    Job job;
    // Defaults start at 0, so they are first set to the constructed values 7, 1 and 2. Otherwise
    // the job would not count as set to default.
    job.mNumber.SetDefaultValueAsString("7");
    job.mLeft.mPower.SetDefaultValueAsString("1");
    job.mLeft.mAxis.SetDefaultValueAsString("2");
    job.mRight.mPower.SetDefaultValueAsString("1");
    job.mRight.mAxis.SetDefaultValueAsString("2");
    EXPECT_TRUE(job.IsSetToDefault());
    job.mRight.mAxis.Set(5);
    EXPECT_FALSE(job.IsSetToDefault());
    job.ResetToDefault();
    EXPECT_TRUE(job.IsSetToDefault());
    EXPECT_EQ(job.mRight.mAxis.Get(), 2);

    testing::internal::CaptureStdout();
    Plain plain;
    NParamGroup sub("sub", &plain);
    // The second argument is the indentation of the group's own line; its parameters and
    // sub-groups are printed one column further in.
    plain.DebugPrint(false, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  >plain #0\n   -value #0 : 3\n   >sub #0\n");

    testing::internal::CaptureStdout();
    job.mLeft.DebugPrint(true, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ">Lens #0\n -power #0 : 1\n -axis #0 : 2\n");
}

TEST(NParamGroup, CopiesNeverReferToTheSourceParameters)
{
    // A derived class with the default copy: the copy's lists are empty rather
    // than pointing at the source's members.
    auto source = std::make_unique<Plain>();
    // The member mValue is copied with its value 3, but the copy does not list it, as nothing
    // adopts it.
    Plain copy(*source);
    EXPECT_EQ(copy.GetNumberOfParam(), 0u);
    EXPECT_EQ(copy.NSetupGroup::GetNbrOfParam(), 0u);
    EXPECT_EQ(copy.mValue.Get(), 3);
    source.reset();
    copy.CopyFromGroup(copy); // nothing left that refers to the destroyed source

    // A derived class that adopts its members: the copy lists its own members.
    Job job;
    job.mLeft.mPower.Set(-4);
    // Setting mLeft's power raised the source's flag. It is cleared so that the later check shows
    // whether a change in the clone reached the source.
    job.SetChanged(false);
    Job clone(job);
    ASSERT_EQ(clone.GetNumberOfParam(), 1u);
    EXPECT_EQ(clone.GetParam(0u), &clone.mNumber);
    ASSERT_EQ(clone.GetNumberOfGroup(""), 2u);
    EXPECT_EQ(&clone.GetGroup(0), &clone.mLeft);
    EXPECT_EQ(&clone.GetGroup(1), &clone.mRight);
    EXPECT_EQ(clone.mLeft.GetParam("power"), &clone.mLeft.mPower);
    EXPECT_EQ(clone.mLeft.mPower.Get(), -4);
    EXPECT_EQ(clone.mRight.GetIndex(), 1u);
    EXPECT_EQ(clone.mRight.GetPath(), "/job/Lens/");
    EXPECT_EQ(clone.NSetupGroup::GetGroup(1u), &clone.mRight);

    // Changes reach the clone's root, not the source's.
    clone.mRight.mAxis.Set(1);
    EXPECT_TRUE(clone.IsChanged());
    EXPECT_FALSE(job.IsChanged());
    job.mLeft.mPower.Set(0);
    EXPECT_TRUE(job.IsChanged());
    EXPECT_EQ(clone.mLeft.mPower.Get(), -4);

    // Assignment keeps the target's own lists.
    Plain a, b;
    b.Rename("renamed");
    // The cast calls the base class's assignment alone, so the name is taken over and mValue is
    // left as it is.
    static_cast<NParamGroup&>(a) = b;
    EXPECT_EQ(a.GetName(), "renamed");
    EXPECT_EQ(a.GetParam(0u), &a.mValue);
}

TEST(NParamGroup, LookupsByPositionAndByName)
{
    Plain plain;
    // A literal 0 could also convert to a null text pointer; here it has to select the lookup by
    // position.
    EXPECT_EQ(plain.GetParam(0), &plain.mValue);
    EXPECT_EQ(plain.GetParam("value"), &plain.mValue);
    // Position 1 is one past the single parameter. A bad position throws std::out_of_range, an
    // unknown name NWException.
    EXPECT_THROW(plain.GetParam(1), std::out_of_range);
}
