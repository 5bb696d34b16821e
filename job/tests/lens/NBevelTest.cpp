/*
 * Checks how a bevel position reacts when its type changes. The group name decides which types are
 * offered, and the type decides the range, unit and visibility of the modifier and curve. Typed
 * modifiers are remembered in two slots, one for millimetres and one for percent, so switching
 * away and back brings a value back. The remaining tests cover validation, copying and clearing of
 * that memory.
 */
#include "job/lens/NBevel.h"
#include "job/outline/NJobTypes.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using jobtest::KeyOf;
using NJob::NBevel;

namespace {
// Collects ids in list order, since the id of an item and its position can differ.
std::vector<int> Ids(const NUtils::NListParam& list)
{
    std::vector<int> ids;
    for (unsigned i = 0; i < list.GetItemCount(); ++i)
        ids.push_back(list.GetListItem(static_cast<int>(i))->GetId());
    return ids;
}
} // namespace

TEST(NBevel, OfferedTypesFollowTheGroupName)
{
    NSetupGroup lens("RightLens");
    NBevel bevel("BevelPosition", &lens);
    EXPECT_EQ(lens.GetGroup("BevelPosition"), bevel.GetGroup());
    // The ids jump from 7 to 10, so the last item sits at position 8. Selecting by id and
    // selecting by position are not interchangeable.
    EXPECT_EQ(Ids(bevel.Type), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(bevel.Type.GetId(), NJob::BEVEL_AUTOMATIC);
    EXPECT_EQ(bevel.Type.GetDefaultValue(), 0);
    EXPECT_FALSE(bevel.Modifier.IsVisible());
    EXPECT_FALSE(bevel.Curve.IsVisible());
    EXPECT_EQ(bevel.Type.GetUILabel(), "Position");
    ASSERT_NE(bevel.GetGroup()->GetGroup("EdgeAngle"), nullptr);

    // The group name is matched with exactly this spelling. It gives a shorter list and starts at
    // the fixed type instead of automatic.
    NBevel shelf("ShelfPostion", nullptr);
    EXPECT_EQ(Ids(shelf.Type), (std::vector<int>{0, 4, 6, 8}));
    EXPECT_EQ(shelf.Type.GetId(), NJob::BEVEL_FIXED);
    EXPECT_EQ(shelf.Type.GetListItem(3)->GetLabel(), "Bevel");
}

TEST(NBevel, TypeSwitchesSetRangeUnitAndRestoreSavedModifiers)
{
    NBevel bevel("BevelPosition", nullptr);
    // The default has to be set before the switch: with no earlier fixed value to restore, the
    // modifier takes 0.5 from it.
    bevel.SetDefaultFixedModifier(0.5);
    bevel.Type.GoToID(NJob::BEVEL_FIXED);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetMin(), -30.0);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetMax(), 30.0);
    EXPECT_EQ(bevel.Modifier.GetUnit(), NUtils::NUIParam::UNIT_MM);
    EXPECT_TRUE(bevel.Modifier.IsVisible());
    EXPECT_FALSE(bevel.Curve.IsVisible());

    // The 2.0 is stored when the type leaves fixed, and 40 when it leaves percent. Returning to
    // fixed therefore shows 2.0 again and not 40.
    bevel.Modifier = 2.0;
    bevel.Type.GoToID(NJob::BEVEL_PERCENT);
    EXPECT_EQ(bevel.Modifier.GetUnit(), NUtils::NUIParam::UNIT_PERCENT);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetMax(), 100.0);
    bevel.Modifier = 40.0;
    bevel.Type.GoToID(NJob::BEVEL_FIXED);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 2.0);
    // The base percent type shares the percent slot, hence 40, and it also shows the curve and
    // makes it required.
    bevel.Type.GoToID(NJob::BEVEL_BASE_PERCENT);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 40.0);
    EXPECT_TRUE(bevel.Curve.IsVisible());
    EXPECT_TRUE(bevel.Curve.IsValueRequired());

    // The front type uses millimetres and so reads the slot written under the fixed type.
    bevel.Type.GoToID(NJob::BEVEL_FRONT);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetMin(), -30.0);

    // "?" changes nothing else.
    bevel.Type.GoToID(NJob::BEVEL_NONE);
    EXPECT_EQ(bevel.GetLastType(), NJob::BEVEL_FRONT);
    // The last real type is still remembered, but a job with the type left at "?" does not pass
    // the check.
    EXPECT_EQ(KeyOf([&] { bevel.CheckIsJobValid(4); }), "ERR_TYPE_INVALID");
}

TEST(NBevel, PercentWithNothingSavedKeepsTheValueUnderTheNewRange)
{
    NBevel bevel("BevelPosition", nullptr);
    bevel.Type.GoToID(NJob::BEVEL_BACK);
    bevel.Modifier = -5.0;
    NBevel fresh("BevelPosition", nullptr);
    // The value is written before any type switch. -5 would fit the millimetre range but is out of
    // range for percent; it is kept as the raw value and marked invalid instead of being clamped.
    fresh.Modifier.SetValue(-5.0);
    fresh.Type.GoToID(NJob::BEVEL_PERCENT);
    EXPECT_DOUBLE_EQ(fresh.Modifier.GetRawValue(), -5.0);
    EXPECT_FALSE(fresh.Modifier.IsValid());
    EXPECT_EQ(KeyOf([&] { fresh.CheckIsJobValid(4); }), "ERR_MODIFIER_INVALID");
}

TEST(NBevel, BaseTypeNeedsACurve)
{
    NBevel bevel("BevelPosition", nullptr);
    // The empty curve matters only once the base type needs it. Entering 6.0 is enough to pass the
    // check.
    bevel.Curve.Clear();
    bevel.Type.GoToID(NJob::BEVEL_BASE);
    EXPECT_EQ(KeyOf([&] { bevel.CheckIsJobValid(4); }), "ERR_CURVE_INVALID");
    bevel.Curve = 6.0;
    EXPECT_NO_THROW(bevel.CheckIsJobValid(4));
    bevel.Type.GoToID(NJob::BEVEL_AUTOMATIC);
    bevel.Curve.Clear();
    EXPECT_NO_THROW(bevel.CheckIsJobValid(4)); // hidden curve is not required
}

TEST(NBevel, CopyKeepsDefaultsButForgetsSavedModifiersAndClearResets)
{
    NBevel bevel("BevelPosition", nullptr);
    bevel.SetDefaultFixedModifier(1.5);
    bevel.SetDefaultPercentModifier(30.0);
    bevel.Type.GoToID(NJob::BEVEL_FIXED);
    bevel.Modifier = 3.0;
    // Leaving the fixed type is what stores 3.0, so the copy below has a saved value to lose.
    bevel.Type.GoToID(NJob::BEVEL_PERCENT);
    ASSERT_DOUBLE_EQ(bevel.GetSavedFixedModifier(), 3.0);

    // The copy takes the type and both defaults, but its saved fixed modifier is the unset value.
    NBevel copy(bevel);
    EXPECT_EQ(copy.Type.GetId(), NJob::BEVEL_PERCENT);
    EXPECT_DOUBLE_EQ(copy.GetDefaultFixedModifier(), 1.5);
    EXPECT_DOUBLE_EQ(copy.GetDefaultPercentModifier(), 30.0);
    EXPECT_DOUBLE_EQ(copy.GetSavedFixedModifier(), NJob::kJobUnsetValue);

    // Clearing resets the type, last type, modifier and saved value, while the defaults set by the
    // caller remain.
    bevel.Clear();
    EXPECT_EQ(bevel.Type.GetId(), NJob::BEVEL_AUTOMATIC);
    EXPECT_EQ(bevel.GetLastType(), 0);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(bevel.GetSavedFixedModifier(), NJob::kJobUnsetValue);
    EXPECT_DOUBLE_EQ(bevel.GetDefaultFixedModifier(), 1.5);
}
