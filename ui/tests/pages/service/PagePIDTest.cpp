// The PID page: the Z, X and C items with their three loops of gains, and
// gains that a user below the technician's level cannot change from the HMI.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "machine/axis/NAxisPart.h"
#include "machine/axis/NPIDSettings.h"
#include "nutils/param/NUIIntParam.h"
#include "ui/pages/service/PagePID.h"

using namespace NUtils;

TEST_F(ServicePageTest, PidShowsTheThreeLoopsOfEachAxis)
{
    PagePID page(machine.get(), nullptr);
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "pid");
    ASSERT_TRUE(read.__isset.pageDataTree);
    const UxPageDataTree& tree = *read.pageDataTree;
    EXPECT_EQ(tree.selectedItemUid.value, "");
    EXPECT_FALSE(tree.selectedItemUid.__isset.value_URI);

    NAxisPart* axes[] = {machine->GetAxis_Z(), machine->GetAxis_X(), machine->GetAxis_C()};
    ASSERT_EQ(tree.listItems.size(), 3u);
    struct Loop {
        const char* word;
        const char* prefix;
        std::vector<std::string> names;
    } loops[] = {
        {"Current", "amqp://page_pid_current_", {"KPI", "SFTKPI", "KII", "SFTKII"}},
        {"Speed", "amqp://page_pid_speed_", {"KPS", "SFTKPS", "KIS", "SFTKIS"}},
        {"Position", "amqp://page_pid_position_", {"KPP", "SFTKPP", "KIP", "SFTKIP", "KDP", "SFTKDP"}},
    };
    for (std::size_t a = 0; a < 3; ++a) {
        const UxDataTreeListItem& item = tree.listItems[a];
        const std::string name = axes[a]->GetName().ToString();
        SCOPED_TRACE(name);
        EXPECT_EQ(item.itemUid, name);
        EXPECT_EQ(item.itemIndex, static_cast<int>(a + 1));
        EXPECT_EQ(item.itemLabel.value, axes[a]->GetTranslatedName());
        ASSERT_EQ(item.tabs.size(), 3u);
        for (std::size_t t = 0; t < 3; ++t) {
            const UxDataTreeTab& tab = item.tabs[t];
            EXPECT_EQ(tab.tabUid, name + "_" + loops[t].word);
            EXPECT_EQ(tab.tabLabel.value, loops[t].word);
            EXPECT_EQ(tab.tabIndex, static_cast<int>(t + 1));
            ASSERT_EQ(tab.groups.size(), 1u);
            const UxWidgetGroup& g = tab.groups[0];
            EXPECT_EQ(g.groupUid, loops[t].word);
            EXPECT_EQ(g.col, widgetGroupUseCol::FIRST_COL);
            ASSERT_EQ(g.widgets.size(), loops[t].names.size());
            for (std::size_t i = 0; i < g.widgets.size(); ++i) {
                EXPECT_EQ(g.widgets[i].index, static_cast<int>(i));
                ASSERT_TRUE(g.widgets[i].intWidget);
                EXPECT_EQ(g.widgets[i].intWidget->currentValue.value_URI,
                          std::string(loops[t].prefix) + name + "__" + loops[t].names[i] + "_Value");
            }
        }
    }
}

TEST_F(ServicePageTest, PidGainsNeedATechnicianOnTheHmiSide)
{
    Users()->GetUserLevel()->SetValue(0);
    PagePID page(machine.get(), nullptr);
    NUIIntParam& kps = *machine->GetAxis_X()->GetPIDSettings()->GetSpeedLoopParams()[0];
    const std::string name = machine->GetAxis_X()->GetName().ToString();
    const std::string address = "amqp://page_pid_speed_" + name + "__KPS_Value";
    const int before = kps.GetValue();

    struct Case {
        int level;
        int written;
        int expected;
    } cases[] = {{0, before + 7, before}, {1, before + 7, before + 7}, {2, before + 9, before + 9},
                 {0, before + 11, before + 9}};
    for (const Case& c : cases) {
        Users()->GetUserLevel()->SetValue(c.level);
        Write(address, std::to_string(c.written));
        EXPECT_EQ(kps.GetValue(), c.expected) << "level " << c.level;
    }
    Users()->GetUserLevel()->SetValue(0);
    Drain();
    Users()->GetUserLevel()->SetValue(1);
    EXPECT_EQ(LastSent(Drain(), "amqp://page_pid_speed_" + name + "__KPS_Disable"), "false");
}
