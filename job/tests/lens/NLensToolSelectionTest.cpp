/*
 * Checks how a tool selection fills its per-phase tool lists from a material list, a style list
 * and a tool store. The store is replaced by a small in-memory one, and each test builds its own
 * copy of store and lists, so no state passes between tests. Selections are driven either by
 * calling UpdateLists directly or by letting the selection observe the lists. Results are read
 * back through both the list ID and the tool getters, because the two can disagree.
 */
#include "job/outline/NJobTypes.h"
#include "job/lens/NLensToolSelection.h"
#include "nutils/param/NUIParam.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using NJob::NLensToolSelection;

namespace {
// A tool store stand-in: per phase, tools (uid, installed, bevel geometry).
struct FakeTool {
    int uid;
    bool installed;
    bool bevel;
};

struct FakeToolStore {
    std::map<std::string, std::vector<FakeTool>> phases;
    // Looks tools up by phase alone. A phase without an entry gets an empty vector from the map,
    // so it yields no items. Items carry pointers into that vector, so the vector must not grow
    // while a list still holds them.
    void GetListOfTool(NUtils::NListParam& list, const std::string&, const std::string& phase, bool nonBevel,
                       bool byGeometry, bool)
    {
        for (FakeTool& t : phases[phase]) {
            // With byGeometry off, being installed is enough. With it on, the bevel flag must also
            // match: tool 10 (bevel) asked for with nonBevel true compares true with false and is
            // disabled.
            const bool enabled = t.installed && (!byGeometry || t.bevel == !nonBevel);
            auto item = std::make_unique<NUtils::NListItem>("T" + std::to_string(t.uid), "", t.uid, enabled, &t);
            item->SetDisplayed(t.installed);
            list.AddItem(std::move(item));
        }
    }
};

// The result only serves to compare addresses. It really points at a FakeTool, so it must not be
// dereferenced as an NTool.
NTool* Tool(FakeTool& t) { return reinterpret_cast<NTool*>(&t); }

struct ToolSelectionFixture {
    FakeToolStore store;
    NUtils::NUIListParam material;
    NUtils::NUIListParam style;
    ToolSelectionFixture()
    {
        // Tests refer to these tools by position, so their order matters. Tools 12 and 20 are not
        // installed and therefore never enabled.
        store.phases["Roughing"] = {{1, true, false}, {2, true, true}};
        store.phases["Finishing"] = {{10, true, true}, {11, true, false}, {12, false, true}};
        store.phases["Grooving"] = {{20, false, false}, {21, true, false}};
        store.phases["Drilling"] = {{30, true, false}};
        material.AddItem(std::make_unique<NUtils::NListItem>("?", "", -1, false));
        material.AddItem(std::make_unique<NUtils::NListItem>("CR39", "", 1, true));
        for (int id = 0; id <= 4; ++id)
            style.AddItem(std::make_unique<NUtils::NListItem>("S", "", id, id != 0));
        style.GoToID(NJob::FRAME_METAL);
    }
};
} // namespace

TEST(NLensToolSelection, NoMaterialNoTools)
{
    ToolSelectionFixture f;
    NLensToolSelection sel(&f.store, &f.material, &f.style);
    sel.UpdateLists();
    EXPECT_EQ(sel.GetRoughingTool(), nullptr);
    EXPECT_EQ(sel.GetList(NLensToolSelection::ROUGHING).GetId(), -1);
    EXPECT_EQ(sel.GetList(NLensToolSelection::FINISHING).GetId(), -1);
    // With nothing chosen, drilling rests on -2 where roughing and finishing rest on -1.
    EXPECT_EQ(sel.GetList(NLensToolSelection::DRILLING).GetId(), -2);
}

TEST(NLensToolSelection, EnabledByStyleAndRestoredFromSavedUIDs)
{
    ToolSelectionFixture f;
    f.material.GoToID(1);
    NLensToolSelection sel(&f.store, &f.material, &f.style);
    sel.UpdateLists();
    EXPECT_EQ(sel.GetRoughingTool(), Tool(f.store.phases["Roughing"][0])); // never a bevel tool
    EXPECT_EQ(sel.GetFinishingTool(), Tool(f.store.phases["Finishing"][0])); // metal: bevel tools
    EXPECT_EQ(sel.GetDrillingTool(), Tool(f.store.phases["Drilling"][0]));
    EXPECT_EQ(sel.GetGroovingTool(), nullptr); // no grooving tool is enabled for a metal style
    EXPECT_EQ(sel.GetShelvingTool(), nullptr);

    f.style.GoToID(NJob::FRAME_GROOVE);
    sel.UpdateLists();
    EXPECT_EQ(sel.GetFinishingTool(), Tool(f.store.phases["Finishing"][1]));
    EXPECT_EQ(sel.GetGroovingTool(), Tool(f.store.phases["Grooving"][1])); // the installed one

    sel.SaveToolUID();
    EXPECT_EQ(sel.mFinishUID.GetValue(), 11);
    // A phase without a tool is saved as UID 0.
    EXPECT_EQ(sel.mShelfUID.GetValue(), 0);

    // Saved UIDs: one naming no listed tool, one naming a disabled tool.
    sel.mFinishUID.SetValue(99);
    sel.mGrooveUID.SetValue(98);
    sel.UpdateLists();
    EXPECT_EQ(sel.GetList(NLensToolSelection::FINISHING).GetId(), -1);
    EXPECT_EQ(sel.GetFinishingTool(), nullptr);
    // An unknown UID sends grooving to -2, but finishing to -1 above.
    EXPECT_EQ(sel.GetList(NLensToolSelection::GROOVING).GetId(), -2);
    sel.mFinishUID.SetValue(10); // a bevel tool, disabled for a groove style
    sel.UpdateLists();
    // The list does stand on tool 10, yet the getter returns null because that item is disabled. A
    // list ID alone does not prove a usable tool.
    EXPECT_EQ(sel.GetList(NLensToolSelection::FINISHING).GetId(), 10);
    EXPECT_EQ(sel.GetFinishingTool(), nullptr);
}

TEST(NLensToolSelection, ObservedListsRefreshExceptOnEmptying)
{
    ToolSelectionFixture f;
    NLensToolSelection sel(&f.store, &f.material, &f.style);
    sel.AddObservers();
    f.material.GoToID(1);
    EXPECT_NE(sel.GetRoughingTool(), nullptr);
    // Deselecting by hand first makes a refresh visible: if the code 3 notification rebuilt the
    // lists, a tool could come back here.
    sel.GetList(NLensToolSelection::ROUGHING).GoToID(-1);
    f.material.SetChanged(true, nullptr);
    f.material.NotifyObservers(NUtils::NObservable::CodeArg(3));
    EXPECT_EQ(sel.GetRoughingTool(), nullptr);
    sel.RemoveObservers();
    f.material.GoToID(-1);
    EXPECT_EQ(sel.GetRoughingTool(), nullptr);
    sel.Reset();
    EXPECT_EQ(sel.GetList(NLensToolSelection::DRILLING).GetItemCount(), 2u);
}
