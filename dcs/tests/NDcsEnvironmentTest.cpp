// The connection environment record.

#include "dcs/link/NDcsEnvironment.h"

#include <gtest/gtest.h>

// A fresh record is checked for its default times and empty lists, then filled, then copied and
// changed. All steps share one record, so the counts expected of the copy rest on the additions
// made before it.
TEST(NDcsEnvironmentTest, DefaultsListsAndCopies)
{
    NDcsEnvironment environment;
    EXPECT_EQ(environment.mRequestDelay, 3000u);
    EXPECT_EQ(environment.mResponseTimeout, 6000u);
    EXPECT_EQ(environment.mSpareTimeout, 12000u);
    EXPECT_EQ(environment.mDataTimeout, 5000u);
    EXPECT_EQ(environment.mRetryCount, 0u);
    EXPECT_TRUE(environment.mAddress.empty());
    EXPECT_TRUE(environment.mDefs.empty());
    EXPECT_TRUE(environment.mTrcfmts.empty());

    environment.AddDef("JOB");
    // The list form appends in order behind "JOB" and replaces nothing.
    environment.AddDef(std::vector<std::string>{"A", "B", "C"});
    EXPECT_EQ(environment.mDefs, (std::vector<std::string>{"JOB", "A", "B", "C"}));

    environment.AddTrcfmt(1, 400, 'E', 'B');
    environment.AddTrcfmt(4, 800, 'U', 'B');
    // Repeats the first entry on purpose: duplicates are kept in call order, so the size is 3 and
    // index 2 holds format 1 again.
    environment.AddTrcfmt(1, 400, 'E', 'B');
    ASSERT_EQ(environment.mTrcfmts.size(), 3u);
    EXPECT_EQ(environment.mTrcfmts[1].mFormat, 4u);
    EXPECT_EQ(environment.mTrcfmts[1].mNumberOfPoints, 800u);
    EXPECT_EQ(environment.mTrcfmts[1].mSpacing, 'U');
    EXPECT_EQ(environment.mTrcfmts[2].mFormat, 1u);

    environment.mSerialPortSetting.mBaudRate = 4;
    NDcsEnvironment copy = environment;
    // Changed only after the copy was taken: the copy must keep its 1 + 3 = 4 defs and its empty
    // address.
    environment.AddDef("LATER");
    environment.mAddress = "10.0.0.1";
    EXPECT_EQ(copy.mDefs.size(), 4u);
    EXPECT_TRUE(copy.mAddress.empty());
    EXPECT_EQ(copy.mTrcfmts.size(), 3u);
    EXPECT_EQ(copy.mSerialPortSetting.mBaudRate, 4);
}
