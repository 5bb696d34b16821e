// The whole job: construction, clearing, copying, checks.

#include "job/NTray.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using NJob::NTray;
using jobtest::KeyOf;

TEST(NTray, ConstructsWithTheJobTree)
{
    NTray tray;
    EXPECT_EQ(tray.SideToEdit.GetValue(), "B");
    EXPECT_EQ(tray.Source.GetId(), NTray::SOURCE_LOCAL_FILE);
    EXPECT_EQ(tray.LinkSidesSwitch.GetName(), "LinkSides");
    // KeyOf yields an empty string when nothing is thrown, so this line fails both if 16 is
    // accepted and if a different error comes.
    EXPECT_EQ(KeyOf([&] { tray.CheckIsJobValid(16); }), "ERR_JOB_NUMBER_INVALID");
}
