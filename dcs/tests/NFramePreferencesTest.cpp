// Frame preferences: the parameters each frame type keeps, the rules that
// fill a downloaded job's open lens fields, and the setup-file round trip.

#include "dcs/lensdb/NFramePreferences.h"

#include "HostLinkFixtures.h"

#include <gtest/gtest.h>

#include "nutils/setup/NSetupSystem.h"

#include <cmath>
#include <limits>

namespace {

// Collects the names in the group's own order, so comparing two results checks the order of the
// parameters as well as which ones there are.
std::vector<std::string> Names(NUtils::NParamGroup& group)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < group.GetNbrOfParam(); ++i) {
        names.push_back(group.GetParam(i)->GetName());
    }
    return names;
}

// A pair of eyes and lenses as a fresh download leaves them: the fields the
// preferences fill are empty.
struct Job {
    // Declared ahead of the lenses, which are given its address. Members are built in this order
    // and destroyed in reverse, so it outlives both lenses.
    NUtils::NIntParam dbl{0, true};
    NJob::NEye rightEye{"RightEye", nullptr};
    NJob::NEye leftEye{"LeftEye", nullptr};
    NJob::NLens rightLens{"RightLens", nullptr, &dbl};
    NJob::NLens leftLens{"LeftLens", nullptr, &dbl};
    Job()
    {
        for (NJob::NLens* lens : {&rightLens, &leftLens}) {
            // The list type is spelled out because the members are parameters of different types,
            // and a plain braced list of their addresses would have no common type to deduce.
            for (NUtils::NParam* p : std::initializer_list<NUtils::NParam*>{
                     &lens->Polish, &lens->FrontSB, &lens->BackSB, &lens->FrontSBWidth, &lens->BackSBWidth,
                     &lens->UserBoxSize, &lens->SavedFrontSB, &lens->SavedBackSB, &lens->BevelPosition.Modifier}) {
                p->SetEmpty(true);
            }
            lens->BevelPosition.Type.SetEmpty(true);
        }
        for (NJob::NEye* eye : {&rightEye, &leftEye}) {
            eye->Groove.Width.SetEmpty(true);
            eye->Groove.Depth.SetEmpty(true);
        }
    }
};

} // namespace

TEST(FramePreferences, EachFrameTypeKeepsItsParameters)
{
    NFramePreferences prefs;
    const std::vector<std::string> common{"BoxSize", "ForceFrontSB", "ForceBackSB", "ForcePolish"};
    // Works on a copy of the common names and appends the rest, so the expected order is the four
    // shared parameters first and then those of the frame type.
    auto with = [&common](std::vector<std::string> rest) {
        std::vector<std::string> all = common;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    EXPECT_EQ(Names(prefs.GetFrameGroup(2)),
              with({"DefaultFixedBevelDistance", "DefaultBevelPlacement", "DefaultBevel", "DefaultFrontSBWidth",
                    "DefaultBackSBWidth", "ForceDefaultSBWidths"}));
    // Types 1 and 2 keep the same list, so a parameter added to one of them has to be added to the
    // other.
    EXPECT_EQ(Names(prefs.GetFrameGroup(1)), Names(prefs.GetFrameGroup(2)));
    EXPECT_EQ(Names(prefs.GetFrameGroup(3)),
              with({"DefaultFrontSBWidth", "DefaultBackSBWidth", "ForceDefaultSBWidths"}));
    EXPECT_EQ(Names(prefs.GetFrameGroup(4)),
              with({"DefaultFixedGrooveDistance", "DefaultGroovePlacement", "DefaultGroove", "DefaultGrooveWidth",
                    "DefaultGrooveDepth", "DefaultFrontSBWidth", "DefaultBackSBWidth", "ForceDefaultSBWidths"}));
    EXPECT_EQ(prefs.GetFrameGroup(4).mDcs.mDefaultPosition.GetItemCount(), 7u); // no "Front" for a groove
    EXPECT_EQ(prefs.GetFrameGroup(2).mDcs.mDefaultPosition.GetItemCount(), 8u);
    // Valid numbers run from 1 to 4, so 0 and 5 lie just outside each end. An eye can still carry
    // edge style 5, as the left eye does in the next test, although no group exists for it.
    for (unsigned bad : {0u, 5u, 9u}) {
        EXPECT_THROW(prefs.GetFrameGroup(bad), NUtils::NWException);
    }
}

TEST(FramePreferences, FillsOnlyOpenFields)
{
    NFramePreferences prefs;
    NFrameGroup& metal = prefs.GetFrameGroup(2);
    metal.mForcePolish.SetValue(true, false, nullptr, true, true);
    metal.mForceBackSB.SetValue(true, false, nullptr, true, true);
    metal.mDcs.mDefaultPosition.GoToID(6); // Fixed
    Job job;
    job.rightEye.EdgeStyle.Type.GoToID(2); // metal
    job.leftEye.EdgeStyle.Type.GoToID(5);  // custom: groove defaults only
    // The job asked for these:
    job.rightLens.BackSBWidth.SetValue(1.25, false, nullptr, true, true);
    // A saved value of false is still a value and not an empty field. It keeps mForceBackSB from
    // filling BackSB, which is itself open.
    job.rightLens.SavedBackSB.SetValue(false, false, nullptr, true, true);
    job.leftEye.Groove.Width.SetValue(0.0, false, nullptr, true, true);

    // With the last argument false and metal's box size left alone, UserBoxSize stays empty. The
    // rimless test passes true with a box size of 2.0, and there the lens takes it.
    prefs.UpdateTray(job.rightEye, job.rightLens, job.leftEye, job.leftLens, false);

    EXPECT_EQ(job.rightLens.BevelPosition.Type.GetId(), 6);
    // With position 6 the open modifier takes the fixed default of 1.5, not the percent default of
    // 42.
    EXPECT_DOUBLE_EQ(job.rightLens.BevelPosition.Modifier.GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(job.rightLens.BevelPosition.GetDefaultFixedModifier(), 1.5);
    EXPECT_DOUBLE_EQ(job.rightLens.BevelPosition.GetDefaultPercentModifier(), 42.0);
    EXPECT_TRUE(job.rightLens.Polish.GetValue());
    EXPECT_TRUE(job.rightLens.BackSB.IsEmpty()); // its backup holds a value
    // Both widths meet the same group: the open front one is filled with 0.5, while the back one
    // keeps its 1.25 because mForceDefaultSBWidths was not switched on for metal.
    EXPECT_DOUBLE_EQ(job.rightLens.FrontSBWidth.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(job.rightLens.BackSBWidth.GetValue(), 1.25); // sent by the job: kept
    EXPECT_TRUE(job.rightLens.UserBoxSize.IsEmpty());

    EXPECT_DOUBLE_EQ(job.leftEye.Groove.Width.GetValue(), 0.5); // 0 from the job replaced
    EXPECT_DOUBLE_EQ(job.leftEye.Groove.Depth.GetValue(), 0.5);
    // Polish was forced in the metal group only. The left eye's custom type has no group, so its
    // lens gets neither polish nor a bevel position, and only the groove sizes are filled.
    EXPECT_TRUE(job.leftLens.Polish.IsEmpty());
    EXPECT_TRUE(job.leftLens.BevelPosition.Type.GetLabel().empty());
}

// Only a groove size of 0 or none asks for the default: a size outside the
// groove's range (which reads as 0) stays as the job gave it, not valid, so
// that the job's checks refuse it instead of cutting the default size.
TEST(FramePreferences, OnlyANoughtOrMissingGrooveSizeTakesTheDefault)
{
    struct Case {
        const char* name;
        double sent;  // NaN: none sent
        double value; // the stored value afterwards
        bool valid;
    };
    // NaN can mark "none sent" because 0 and negative sizes are real inputs in the table. It
    // compares unequal even to itself, so the test for it below has to be std::isnan.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // The sizes lie on both sides of the upper limit: 1.25 is kept and valid, while 1.3 is kept
    // and not valid. A sent 0 turns into 0.5 and is valid, but -0.3 stays -0.3.
    const std::vector<Case> cases = {
        {"none", none, 0.5, true},        {"0", 0.0, 0.5, true},     {"0.6", 0.6, 0.6, true},
        {"1.25", 1.25, 1.25, true},       {"-0.3", -0.3, -0.3, false}, {"5", 5.0, 5.0, false},
        {"1.3", 1.3, 1.3, false},
    };
    NFramePreferences prefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new job for each case: UpdateTray writes into the eyes, and a size filled in one pass
        // would look like a sent one in the next.
        Job job;
        for (NJob::NEye* eye : {&job.rightEye, &job.leftEye})
            eye->EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
        // The width goes to one eye and the depth to the other, so one pass tries both fields, and
        // the unsent partner of each shows that its default still arrives.
        if (!std::isnan(c.sent)) {
            job.rightEye.Groove.Width.SetValue(c.sent, false, nullptr, true, true);
            job.leftEye.Groove.Depth.SetValue(c.sent, false, nullptr, true, true);
        }
        prefs.UpdateTray(job.rightEye, job.rightLens, job.leftEye, job.leftLens, false);
        // The raw value is compared because GetValue reads as 0 for a size out of range, which
        // would hide that a sent 5 is still stored as 5.
        for (const NUtils::NUIDoubleParam* size : {&job.rightEye.Groove.Width, &job.leftEye.Groove.Depth}) {
            EXPECT_DOUBLE_EQ(size->GetRawValue(), c.value);
            EXPECT_EQ(size->IsValid(), c.valid);
        }
        // The other sizes were not sent: they take the default.
        EXPECT_DOUBLE_EQ(job.rightEye.Groove.Depth.GetValue(), 0.5);
        EXPECT_DOUBLE_EQ(job.leftEye.Groove.Width.GetValue(), 0.5);
    }
}

TEST(FramePreferences, ForcedWidthsAndRimless)
{
    NFramePreferences prefs;
    NFrameGroup& rimless = prefs.GetFrameGroup(3);
    rimless.mDcs.mForceDefaultSBWidths.SetValue(true, false, nullptr, true, true);
    rimless.mDcs.mBackSBWidth.SetValue(0.8, false, nullptr, true, true);
    rimless.mBoxSize.SetValue(2.0, false, nullptr, true, true);
    Job job;
    job.rightEye.EdgeStyle.Type.GoToID(3);
    job.leftEye.EdgeStyle.Type.GoToID(3);
    job.rightLens.BackSB.SetValue(true, false, nullptr, true, true);
    // The metal test keeps a sent width of 1.25, but here mForceDefaultSBWidths is on, so this 1.5
    // gives way to the group's 0.8.
    job.rightLens.BackSBWidth.SetValue(1.5, false, nullptr, true, true);

    prefs.UpdateTray(job.rightEye, job.rightLens, job.leftEye, job.leftLens, true);

    EXPECT_DOUBLE_EQ(job.rightLens.BackSBWidth.GetValue(), 0.8); // forced over the job's width
    EXPECT_TRUE(job.rightLens.BevelPosition.Type.GetLabel().empty()); // rimless: no position
    // Group 3 lists no position or fixed distance parameter, so the modifier stays as empty as the
    // job left it.
    EXPECT_TRUE(job.rightLens.BevelPosition.Modifier.IsEmpty());
    EXPECT_DOUBLE_EQ(job.rightLens.UserBoxSize.GetValue(), 2.0);
}

TEST(FramePreferences, SetupFileRoundTrip)
{
    dcstest::TempFolder folder("frame_prefs");
    // The path is set before any preferences join the setup system, so that the file is written to
    // and read from the temporary folder.
    NSetupSystem::SetPath(folder.Path().string() + "/");
    {
        NFramePreferences prefs;
        prefs.AddToSetupSystem();
        prefs.GetFrameGroup(4).mDcs.mGrooveWidth.SetValue(0.75, false, nullptr, true, true);
        prefs.GetFrameGroup(1).mDcs.mDefaultPosition.GoToID(10);
        prefs.GetFrameGroup(2).mForcePolish.SetValue(true, false, nullptr, true, true);
        // Saving happens inside the block, while the registered preferences still exist. The block
        // then destroys them, so the values checked further down cannot come from the same object.
        NSetupSystem::SaveParamGroups();
    }
    // Stops the test if there is no file, since the values read below would then say nothing about
    // the round trip.
    ASSERT_TRUE(std::filesystem::exists(folder.Path() / NFramePreferences::mFileName));
    {
        NFramePreferences prefs;
        // There is no separate load call: once the new object has joined the setup system, the
        // saved values are expected to be in place.
        prefs.AddToSetupSystem();
        EXPECT_DOUBLE_EQ(prefs.GetFrameGroup(4).mDcs.mGrooveWidth.GetValue(), 0.75);
        EXPECT_EQ(prefs.GetFrameGroup(1).mDcs.mDefaultPosition.GetId(), 10);
        EXPECT_TRUE(prefs.GetFrameGroup(2).mForcePolish.GetValue());
        // Polish was forced for type 2 only. A false here shows that the file keeps the groups
        // apart, although their parameters share names.
        EXPECT_FALSE(prefs.GetFrameGroup(3).mForcePolish.GetValue());
    }
    // The setup system is reached through static calls and outlives the blocks above, so it is
    // shut down before the temporary folder goes out of scope.
    NSetupSystem::ShutDown();
}
