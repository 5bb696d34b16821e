// Drive groups: membership, the drives' group setup, the update sent to all
// members at once, and the group's motion state.

#include "DriveTestSupport.h"

namespace {

// Builds the groups ALL (id 1) and YXC (id 2) over the same three boards and checks them against
// the simulated drives. Membership exists twice, in the board settings and on the drives, and the
// drives learn of it only through InitGroups. A group command then needs the group's own Init
// before it can be sent, so the update test runs InitGroups, Init and CallUpdate in that order.
class GroupTest : public DriveTest {
protected:
    // The machine's two groups, each with Y, X and C, as the drive system keeps them.
    void SetUp() override
    {
        for (auto [id, name] : {std::pair{1, "ALL"}, std::pair{2, "YXC"}}) {
            auto* group = new NTechnosoftGroup(id, name);
            // This order fixes the members' positions: Y is board 0, and the motion check asks Y,
            // then X, then C.
            for (const char* board : {"Y", "X", "C"})
                group->AddBoard(System().GetBoard(board), false);
            System().AddGroup(group);
        }
    }
    // GetGroup throws for an unknown name, so the dereference does not meet a null.
    NTechnosoftGroup& Group(const std::string& name) { return *System().GetGroup(name); }
};

TEST_F(GroupTest, MembersAndTheirGroupLists)
{
    NTechnosoftGroup& group = Group("YXC");
    EXPECT_EQ(group.GetID(), 2);
    EXPECT_EQ(group.GetSize(), 3u);
    EXPECT_EQ(group.GetBoard(0u), &Board("Y"));
    EXPECT_EQ(group.GetBoard("C"), &Board("C"));
    EXPECT_EQ(group.GetBoard("Z"), nullptr);
    EXPECT_TRUE(group.IsBoardExist("C"));
    EXPECT_FALSE(group.IsBoardExist("Z"));
    // Three entries for two groups: ids are not made unique, so 1 appears twice. On the drives
    // below only group 2 is joined.
    EXPECT_EQ(Board("X").GetSettings()->GetGroups(), (std::vector<uint8_t>{1, 1, 2}));

    // The boards join group 2 on the drives once each.
    testing::internal::CaptureStdout();
    for (const char* name : {"Y", "X", "C"})
        Board(name).InitGroups();
    testing::internal::GetCapturedStdout();
    for (uint8_t id : {3, 4, 2})
        EXPECT_EQ(Sim().GetDriveGroups(id), (std::set<int>{2})) << int(id);
}

TEST_F(GroupTest, InitSetsUpAllButGroupOne)
{
    Group("ALL").Init();
    EXPECT_EQ(Sim().CountCalls("TS_SetupGroup"), 0);
    Group("YXC").Init();
    // The group setup uses the setup index of the first member, Y. Boards load by ascending id,
    // which makes that index 1.
    EXPECT_EQ(Sim().CountCalls("TS_SetupGroup", 2, std::to_string(Board("Y").GetSettings()->GetSetupIndex())), 1);
    // With no member there is no setup index to take, so Init sends nothing and the total stays at
    // 1.
    NTechnosoftGroup empty(5, "EMPTY");
    empty.Init();
    EXPECT_EQ(Sim().CountCalls("TS_SetupGroup"), 1);

    Sim().FailCall("TS_SetupGroup", 1, "No");
    EXPECT_EQ(KeyOf(ErrorOf([&] { Group("YXC").Init(); })), "GROUP_SETUP_FAILED");
}

TEST_F(GroupTest, UpdateGoesToEveryMemberAtOnce)
{
    testing::internal::CaptureStdout();
    for (const char* name : {"Y", "X", "C"})
        Board(name).InitGroups();
    testing::internal::GetCapturedStdout();
    Group("YXC").Init();

    LogTail log(NLog::LOG_MACHINE);
    Group("YXC").CallUpdate();
    for (uint8_t id : {3, 4, 2})
        EXPECT_EQ(Sim().GetExecuted(id).back(), "UPD") << int(id);
    EXPECT_EQ(Sim().CountCalls("TS_Execute", 2, "UPD"), 1) << "one call for the group";
    EXPECT_EQ(log.Count("[USR] NTechnosoftGroup - YXC: Sending UPDATE command to the group."), 1u);

    Sim().FailCall("TS_Execute", 1, "No");
    const auto error = ErrorOf([&] { Group("ALL").CallUpdate(); });
    EXPECT_EQ(KeyOf(error), "ERROR_UPDATE");
    EXPECT_EQ(error.GetNumberOfErrorStacked(), 0u);
    // Selecting the group comes before the command, so this failure surfaces under its own key
    // instead of ERROR_UPDATE.
    Sim().FailCall("TS_SelectGroup", 1, "No");
    EXPECT_EQ(KeyOf(ErrorOf([&] { Group("ALL").CallUpdate(); })), "GROUP_SELECT_FAILED");

    // No failure is injected here: selecting a group that was never set up fails by itself.
    NTechnosoftGroup unset(7, "UNSET");
    EXPECT_EQ(KeyOf(ErrorOf([&] { unset.SelectGroup(); })), "GROUP_SELECT_FAILED");
}

TEST_F(GroupTest, MotionStateStopsAtTheFirstMemberStillMoving)
{
    NTechnosoftGroup& group = Group("YXC");
    EXPECT_TRUE(group.IsMotionComplete());
    // Holds X's move unfinished; otherwise the group could read as complete again.
    Sim().SetMotionHeld(4, true);
    Board("X").GetAxis().AxisOn();
    Board("X").GetAxis().MoveAbsolute(1.0, 1.0, 1.0, 1.0);
    // Drops the calls made by the move, so the counts below cover IsMotionComplete alone.
    Sim().ClearCalls();
    EXPECT_FALSE(group.IsMotionComplete());
    EXPECT_EQ(Sim().CountCalls("TS_GetIntVariable", 2, "SRL"), 0) << "C is not asked";
    EXPECT_EQ(Sim().CountCalls("TS_GetIntVariable", 4, "SRL"), 1);
}

TEST_F(GroupTest, TrapezoidalModeMovesEachMemberToWhereItStands)
{
    Sim().SetVariable(3, "APOS", 100);
    Sim().SetVariable(4, "APOS", -200);
    Sim().SetVariable(2, "APOS", 300);
    Group("YXC").ChangeToTrapezoidalMode();
    for (auto [id, position] : {std::pair{3, 100}, std::pair{4, -200}, std::pair{2, 300}}) {
        // Each target equals the member's own position, so the mode changes while the drives stay
        // at 100, -200 and 300.
        EXPECT_EQ(Sim().CountCalls("TS_MoveAbsolute", id, std::to_string(position)), 1) << id;
        EXPECT_EQ(Sim().GetVariable(id, "APOS"), position);
    }
}

TEST_F(GroupTest, GroupsAreFiledByNameInTheSystem)
{
    const auto error = ErrorOf([&] { System().GetGroup("XY"); });
    EXPECT_EQ(KeyOf(error), "GROUP_NAME_DOESNT_EXIST");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()), "Group named XY doesn't exist.");

    // Same name but a different id: the later group takes the place of the earlier one because the
    // name is the key.
    auto* replacement = new NTechnosoftGroup(3, "YXC");
    System().AddGroup(replacement);
    EXPECT_EQ(System().GetGroup("YXC"), replacement);
    System().ClearGroups();
    EXPECT_THROW(System().GetGroup("ALL"), NUtils::NWException);
}

} // namespace
