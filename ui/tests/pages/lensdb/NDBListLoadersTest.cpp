// The option lists of the lens-database levels: byte-ordered list texts,
// the cascade from one level's selection to the next level's list, the
// database chosen by the type list, and the edit mode of a level.

#include "LensDbPageFixture.h"

#include "ui/pages/lensdb/NDBListLoaders.h"

using namespace NUtils;

namespace {

using LensDbTest::Writes;

// Chains three loaders the way the lens-database pages do: each lower level gets the address of
// the selections above it, and all three get the type list. Tests write a Selection and read the
// List of the level below.
class DBListLoaders : public LensDbPageFixture {
protected:
    // The base set-up has to run first, since the type items store the raw database pointers it
    // creates.
    void SetUp() override
    {
        LensDbPageFixture::SetUp();
        types.SetName("Type");
        types.AddItem(std::make_unique<NListItem>("Frame", "", 1, true, static_cast<void*>(frames.get())));
        types.AddItem(std::make_unique<NListItem>("Drill", "", 2, true, static_cast<void*>(drills.get())));
        // The null data pointer makes this the type without a database.
        types.AddItem(std::make_unique<NListItem>("Chem", "", 3, true, nullptr));
        // Chosen before any loader exists, so the lists filled at construction come from the frame
        // database.
        types.GoToID(1);
    }
    // Kept out of SetUp so that a test can seed its entry files first. The order is fixed: the
    // model loader takes the address of the manufacturer's Selection, and the eye loader takes
    // both.
    void MakeLoaders()
    {
        mfr = std::make_unique<NDBMfrLoader>(frames.get(), drills.get(), &types);
        model = std::make_unique<NDBModelLoader>(frames.get(), drills.get(), &types, &mfr->Selection);
        eye = std::make_unique<NDBEyeLoader>(frames.get(), drills.get(), &types, &mfr->Selection, &model->Selection);
    }
    // Releases the loaders from the lowest level up, because each was given addresses inside the
    // ones above it. The databases go last, in the base.
    void TearDown() override
    {
        eye.reset();
        model.reset();
        mfr.reset();
        LensDbPageFixture::TearDown();
    }

    NUIListParam types;
    std::unique_ptr<NDBMfrLoader> mfr;
    std::unique_ptr<NDBModelLoader> model;
    std::unique_ptr<NDBEyeLoader> eye;
};

} // namespace

TEST(DBListText, SortedByteWiseAndJoined)
{
    // Capitals sort before small letters by byte value, so "b", "A", "B" gives "A;B;b". A prefix
    // comes before the longer label, duplicates stay, and an empty list gives an empty text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"b", "A", "B"}, "A;B;b"},
        {{"Solo"}, "Solo"},
        {{}, ""},
        {{"AB", "A", "a"}, "A;AB;a"},
        {{"x", "x"}, "x;x"},
    };
    for (const auto& [labels, text] : cases) {
        NListParam list;
        int id = 0;
        for (const auto& label : labels)
            list.AddItem(std::make_unique<NListItem>(label, "", id++));
        EXPECT_EQ(NDBLists::SortedListText(list), text) << text;
    }
}

TEST_F(DBListLoaders, ListsFollowTheTypeAndTheUpstreamSelections)
{
    // C's entries are seeded out of order (Q before P, 54 before 50), so the sorted results below
    // don't merely echo the order of the files.
    Seed({{"frames/b/b M 1 Eye.frame", "FMFR=b\nFRAM=M\nEYESIZ=1\n"},
          {"frames/A/A M 1 Eye.frame", "FMFR=A\nFRAM=M\nEYESIZ=1\n"},
          {"frames/C/C Q 52 Eye.frame", "FMFR=C\nFRAM=Q\nEYESIZ=52\n"},
          {"frames/C/C P 54 Eye.frame", "FMFR=C\nFRAM=P\nEYESIZ=54\n"},
          {"frames/C/C P 50 Eye.frame", "FMFR=C\nFRAM=P\nEYESIZ=50\n"},
          {"drill/Dr/Dr D1 40 Eye.drill", "FMFR=Dr\nFRAM=D1\nEYESIZ=40\n"}});
    MakeLoaders();
    // Filled once at construction, before any widget is bound.
    EXPECT_EQ(mfr->List.GetValue(), "A;C;b");
    EXPECT_EQ(model->List.GetValue(), "");

    // Look-ups ignore case; the lists show the names as stored.
    mfr->Selection.SetValue("b");
    EXPECT_EQ(model->List.GetValue(), "M");
    mfr->Selection.SetValue("c");
    EXPECT_EQ(model->List.GetValue(), "P;Q");
    EXPECT_EQ(mfr->SelectionCopy.GetValue(), "c");
    EXPECT_EQ(eye->List.GetValue(), "") << "a manufacturer change alone leaves the eye list";
    // Writing the model is what refreshes the eye list. It is looked up with both selections, "c"
    // and "p", and finds the sizes 50 and 54 stored under C and P.
    model->Selection.SetValue("p");
    EXPECT_EQ(eye->List.GetValue(), "50;54");
    EXPECT_EQ(model->SelectionCopy.GetValue(), "p");

    // A selection naming nothing gives an empty next level, without a message.
    mfr->Selection.SetValue("Nobody");
    EXPECT_EQ(model->List.GetValue(), "");
    // P exists under C but not under "Nobody", so the empty eye list shows that the manufacturer
    // counts in the look-up too. The write is needed to replace the earlier "50;54".
    model->Selection.SetValue("P");
    EXPECT_EQ(eye->List.GetValue(), "");

    // The drill database by the type list.
    types.GoToID(2);
    EXPECT_EQ(mfr->List.GetValue(), "Dr");
    mfr->Selection.SetValue("Dr");
    EXPECT_EQ(model->List.GetValue(), "D1");

    // "Chem" has no database: every level comes out empty at its next refresh.
    types.GoToID(3);
    EXPECT_EQ(mfr->List.GetValue(), "");
    mfr->Selection.SetValue("Dr");
    model->Selection.SetValue("D1");
    EXPECT_EQ(model->List.GetValue(), "");
    EXPECT_EQ(eye->List.GetValue(), "");
}

TEST_F(DBListLoaders, EveryWriteRefreshesAndSetInitialValueFillsAllLevels)
{
    SeedFrames();
    MakeLoaders();
    Writes modelLists;
    Writes copies;
    model->List.AddObserver(&modelLists, OBSERVER_NORMAL);
    mfr->SelectionCopy.AddObserver(&copies, OBSERVER_NORMAL);
    mfr->Selection.SetValue("Acme");
    // The same value again still notifies: the copy and the model list are each written a second
    // time, although their texts don't change.
    mfr->Selection.SetValue("Acme");
    EXPECT_EQ(modelLists.count, 2);
    EXPECT_EQ(copies.count, 2);
    // The counters are locals, while the loaders live until TearDown, so they must be detached
    // before the test body ends.
    model->List.RemoveObserver(&modelLists);
    mfr->SelectionCopy.RemoveObserver(&copies);

    mfr->SetInitialValue("Acme");
    model->SetInitialValue("X1");
    eye->SetInitialValue("52");
    EXPECT_EQ(mfr->List.GetValue(), "Acme;Zeta");
    EXPECT_EQ(model->List.GetValue(), "X1;Y2");
    EXPECT_EQ(eye->List.GetValue(), "52;54");
    // The casts give the braced list one element type; the three loader pointers have different
    // types, and the loop could not deduce one.
    for (NDBListLoader* level : {static_cast<NDBListLoader*>(mfr.get()), static_cast<NDBListLoader*>(model.get()),
                                 static_cast<NDBListLoader*>(eye.get())})
        EXPECT_EQ(level->Selection.GetValue(), level->SelectionCopy.GetValue());
    // Pins a real value, as the comparison above would also pass if both texts were empty.
    EXPECT_EQ(eye->SelectionCopy.GetValue(), "52");
}

TEST_F(DBListLoaders, EditModeSwapsSelectionAndCopyAndEnablesTheButtons)
{
    // Nothing is seeded: switching the edit mode needs no entries.
    MakeLoaders();
    for (NDBListLoader* level : {static_cast<NDBListLoader*>(mfr.get()), static_cast<NDBListLoader*>(model.get()),
                                 static_cast<NDBListLoader*>(eye.get())}) {
        // The three levels share the flag's name.
        EXPECT_EQ(level->Editable.GetName(), "MfrEditable");
        EXPECT_FALSE(level->Selection.IsEnabled()) << "never typed into";
        EXPECT_TRUE(level->Selection.IsVisible());
        EXPECT_FALSE(level->SelectionCopy.IsVisible());
        EXPECT_TRUE(level->Disable.GetValue());

        level->Editable.SetValue(true);
        EXPECT_FALSE(level->Selection.IsVisible());
        EXPECT_TRUE(level->SelectionCopy.IsVisible());
        EXPECT_FALSE(level->Disable.GetValue());

        // Leaving edit mode must bring back the starting state, with Disable again the inverse of
        // Editable.
        level->Editable.SetValue(false);
        EXPECT_TRUE(level->Selection.IsVisible());
        EXPECT_FALSE(level->SelectionCopy.IsVisible());
        EXPECT_TRUE(level->Disable.GetValue());
    }
    EXPECT_EQ(mfr->List.GetName(), "MfrList");
    EXPECT_EQ(model->SelectionCopy.GetUILabel(), "New Model");
    EXPECT_EQ(eye->List.GetUILabel(), "Sizes");
}
