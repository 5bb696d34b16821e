/*
 * Checks a list of selectable items, mainly through the notification codes its observers receive.
 * The fixture builds a list of ids 10, 20 and 30 with a recording observer. A test acts on the
 * list, then takes the recorded codes and compares them with an exact sequence, so an extra or
 * missing notification fails as well as a wrong one. Taking the codes empties the record, and
 * tests do so before a new step to drop earlier noise. Later tests cover copies, linked lists and
 * the binary form.
 */
#include "nutils/param/NListParam.h"

#include "nutils/tests/ParamBytes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NUtils;

namespace {

// Records the code of each notification in order of arrival. Take hands the record over and clears
// it, so an expectation covers only what happened since the previous Take.
struct Codes : NObserver {
    std::vector<intptr_t> codes;
    void UpdateObserver(NObservable*, void* a) override { codes.push_back(NObservable::CodeOf(a)); }
    std::vector<intptr_t> Take()
    {
        auto out = codes;
        codes.clear();
        return out;
    }
};

using V = std::vector<intptr_t>;

// A list of items 10, 20, 30 with an observer.
struct ListFixture : ::testing::Test {
    NListParam list;
    Codes obs;
    // Only the addresses matter: they are the object references the items carry, used to find or
    // hide items by object.
    int objects[3] = {};
    void SetUp() override
    {
        list.SetName("lst");
        list.AddObserver(&obs);
        for (int i = 0; i < 3; ++i)
            list.AddItem(new NListItem("item" + std::to_string(i), "img" + std::to_string(i), 10 * (i + 1), true,
                                       &objects[i]));
    }
    // The observer is destroyed before the list, because members go in reverse order of
    // declaration. Detaching it here keeps the list from holding a pointer to it while being torn
    // down.
    void TearDown() override { list.RemoveObserver(&obs); }
};

TEST_F(ListFixture, AddingAndSelecting)
{
    // The first item added to an empty list sends 4 and becomes both current and default; later
    // ones send 7.
    EXPECT_EQ(obs.Take(), (V{4, 7, 7}));
    EXPECT_EQ(list.GetId(), 10);
    EXPECT_EQ(list.GetDefaultValue(), 10);
    EXPECT_FALSE(list.HasChangedSinceDefaultSelection());
    EXPECT_TRUE(list.IsValid());
    EXPECT_EQ(list.GetLabel(), "item0");
    EXPECT_EQ(list.GetItem(), &objects[0]);

    list.SetSaved();
    list.GoToID(30, NListParam::CURRENT_MOVED);
    EXPECT_EQ(obs.Take(), (V{5}));
    EXPECT_EQ(list.GetId(), 30);
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_TRUE(list.HasChangedSinceDefaultSelection());
    EXPECT_TRUE(list.HasValueChanged());

    // Going to the current id, or to an id no item has, changes nothing and notifies nobody.
    list.GoToID(30, NListParam::CURRENT_MOVED);
    list.GoToID(99, NListParam::CURRENT_MOVED);
    EXPECT_TRUE(obs.Take().empty());
    EXPECT_EQ(list.GetId(), 30);

    // A move marked as the default choice sends 10 instead of 5 and becomes the new reference for
    // HasChangedSinceDefaultSelection.
    list.GoToID(10, NListParam::DEFAULT_CHOICE);
    EXPECT_EQ(obs.Take(), (V{10}));
    EXPECT_FALSE(list.HasChangedSinceDefaultSelection());
    EXPECT_EQ(list.GetCurrentIndex(), 0);

    list.GoToIndex(1);
    EXPECT_EQ(list.GetId(), 20);
    list.GoToIndex(3);
    list.GoToIndex(-4); // walks no step: the first item
    EXPECT_EQ(list.GetId(), 10);
    // Three calls, two codes: one for the move to 20 and one for the return to 10. One of the two
    // out of range indexes therefore passes silently.
    EXPECT_EQ(obs.Take(), (V{5, 5}));

    // Assigning an int selects by id, not by index. The second GoToFront finds the first item
    // already current and stays silent.
    list = 30;
    list.GoToFront();
    list.GoToFront();
    EXPECT_EQ(obs.Take(), (V{5, 5}));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

TEST_F(ListFixture, MovingWithAndWithoutDisabledItems)
{
    obs.Take();
    struct Step {
        bool next;
        bool skip;
        int id;
        int index;
        bool valid;
    };
    list.GetListItem(1)->SetEnabled(false);
    EXPECT_TRUE(obs.Take().empty()); // item changes are not the list's news
    // Starts at 10 with 20 disabled. Skipping passes over 20 in both directions; without skipping
    // 20 can become current, but the list is then not valid. Moves wrap at both ends: next from 30
    // gives 10, previous from 10 gives 30.
    Step steps[] = {
        {true, true, 30, 2, true},   {true, false, 10, 0, true},  {true, false, 20, 1, false},
        {false, false, 10, 0, true}, {false, false, 30, 2, true}, {false, true, 10, 0, true},
    };
    for (const auto& s : steps) {
        if (s.next)
            list.MoveToNext(s.skip);
        else
            list.MoveToPrevious(s.skip);
        EXPECT_EQ(list.GetId(), s.id);
        EXPECT_EQ(list.GetCurrentIndex(), s.index);
        EXPECT_EQ(list.IsValid(), s.valid);
    }
    // Parentheses matter: this is six codes of value 5, one for each step, while braces would mean
    // the two codes 6 and 5.
    EXPECT_EQ(obs.Take(), V(6, 5));

    // Only disabled others: skipping stays put and tells nobody.
    list.GetListItem(2)->SetEnabled(false);
    list.MoveToNext(true);
    EXPECT_EQ(list.GetId(), 10);
    EXPECT_TRUE(obs.Take().empty());
    // An id is valid only if an item has it and that item is enabled: 20 is disabled and 99 does
    // not exist.
    EXPECT_TRUE(list.IsIdValid(10));
    EXPECT_FALSE(list.IsIdValid(20));
    EXPECT_FALSE(list.IsIdValid(99));

    NListParam one;
    one.AddItem(new NListItem("x", "", 1));
    one.MoveToNext(false);
    one.MoveToPrevious(false);
    EXPECT_EQ(one.GetId(), 1);
}

TEST_F(ListFixture, RemovingAndClearing)
{
    obs.Take();
    // The removed item is handed back to the caller, and the list no longer observes it. Removing
    // the last item sends 6; one from the middle that is not current sends 8, as checked below.
    auto removed = list.RemoveItem(30); // the last item, 10 current
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->GetId(), 30);
    EXPECT_FALSE(removed->IsObserver(&list));
    EXPECT_EQ(obs.Take(), (V{6}));
    EXPECT_EQ(list.GetId(), 10);

    list.AddItem(std::move(removed));
    list.RemoveItem(20); // neither last nor current
    EXPECT_EQ(obs.Take(), (V{7, 8}));
    list.GoToID(30);
    // The cast names the overload that looks an item up by its object. Item 30 is current here, so
    // the selection falls back to 10.
    list.RemoveItem(static_cast<void*>(&objects[2])); // the current item
    EXPECT_EQ(obs.Take(), (V{5, 6}));
    EXPECT_EQ(list.GetId(), 10);
    EXPECT_EQ(list.RemoveItem(77), nullptr);
    EXPECT_TRUE(obs.Take().empty());

    // The default may name an id the list does not contain. It survives the removal of the last
    // remaining item, which sends 3, but the first item added afterwards replaces it.
    list.SetDefaultValue(20);
    list.RemoveItem(10);
    EXPECT_EQ(obs.Take(), (V{3}));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.IsValid());
    EXPECT_EQ(list.GetId(), 0);
    EXPECT_EQ(list.GetLabel(), "");
    EXPECT_EQ(list.GetDefaultValue(), 20); // the default stays

    list.AddItem(new NListItem("a", "", 5, false));
    EXPECT_EQ(obs.Take(), (V{4}));
    EXPECT_FALSE(list.IsValid()); // first item disabled
    EXPECT_EQ(list.GetDefaultValue(), 5);
    list.ClearItems();
    EXPECT_EQ(obs.Take(), (V{3}));
    EXPECT_EQ(list.GetItemCount(), 0u);
}

TEST_F(ListFixture, TextFormsAndDefaults)
{
    obs.Take();
    list.SetValueAsString("20");
    EXPECT_EQ(obs.Take(), (V{5}));
    EXPECT_TRUE(list.HasChanged()); // left set for the next notification
    EXPECT_EQ(list.ToString(), "20");
    list.SetValueAsString("no number"); // id 0: no item has it
    EXPECT_EQ(list.GetId(), 20);
    EXPECT_TRUE(obs.Take().empty());
    // Ids are whole numbers within int: nothing wraps onto another item
    // (4294967306 would wrap to 10) and nothing is read from the start of
    // other text.
    list.SetDefaultValueAsString("30");
    // Item 10 exists, so a parser that wraps or stops early would visibly select it. -4294967286
    // is 10 - 2^32 and would wrap to 10 too, while 10abc and 10.0 only begin with a valid number.
    // A rejected text leaves both the selection and the default as they were.
    for (const char* text : {"4294967306", "-4294967286", "10abc", "10.0", ""}) {
        list.SetValueAsString(text);
        EXPECT_EQ(list.GetId(), 20) << text;
        EXPECT_TRUE(obs.Take().empty()) << text;
        list.SetDefaultValueAsString(text);
        EXPECT_EQ(list.GetDefaultValue(), 30) << text;
    }

    list.SetDefaultValueAsString("30");
    EXPECT_EQ(list.GetDefaultIndex(), 2);
    EXPECT_EQ(list.GetDefaultToString(), "30");
    EXPECT_FALSE(list.IsSetToDefault());
    list.ResetToDefault();
    EXPECT_TRUE(list.IsSetToDefault());
    EXPECT_EQ(obs.Take(), (V{5}));
    // A default without a matching item has index -1, so check it before using it as a position.
    list.SetDefaultValue(99);
    EXPECT_EQ(list.GetDefaultIndex(), -1);

    list.AddItem(new NListItem("unknown", "", NListParam::kUnknownValueId));
    list.DisableUnknownValue();
    EXPECT_FALSE(list.IsIdValid(-1515870811));
    // No item has id 65 yet, so this does not move the selection. The same call works once the
    // item is added, and ToChar then gives the character with code 65.
    list.GoToID(65);
    list.AddItem(new NListItem("A", "", 65));
    list.GoToID(65);
    EXPECT_EQ(list.ToChar(), "A");
}

TEST_F(ListFixture, ItemsNotifyTheirOwnObservers)
{
    NListItem* item = list.GetListItem(0);
    Codes itemObs;
    item->AddObserver(&itemObs);
    item->SetLabel("new");
    item->SetLabel("new");
    item->SetEnabled(false);
    item->SetImageLocation("pic.png");
    item->SetDisplayed(false);
    item->SetItem(nullptr);
    // Six calls give four codes: repeating the same label is silent, and so is changing the object
    // reference.
    EXPECT_EQ(itemObs.Take(), (V{0, 1, 2, 3}));

    // A copied item compares equal to its source but starts without observers.
    NListItem copy(item);
    EXPECT_EQ(copy.GetNumberOfObserver(), 0u);
    EXPECT_TRUE(copy == *item);
    NListItem other("x", "y", 1);
    other.AddObserver(&itemObs);
    other = item;
    EXPECT_EQ(itemObs.Take(), (V{0})); // assignment notifies with no code
    EXPECT_TRUE(other == *item);

    NListItem byString(42, "img", 7);
    EXPECT_EQ(byString.GetStringId(), 42);
    EXPECT_EQ(byString.GetLabel(), "");
    NListItem full("ID_TEXT", "label", 3, "img", 8, false);
    EXPECT_EQ(full.GetIdString(), "ID_TEXT");
    EXPECT_FALSE(full.IsDisplayed()); // displayed starts equal to enabled
    // Differs from the item above in its id string and in the number after the label, yet compares
    // equal, so equality does not look at those two.
    NListItem sameButIds("OTHER", "label", 4, "img", 8, false);
    EXPECT_TRUE(full == sameButIds);

    // Hiding an object hides, disables and detaches every entry for it; the
    // list's own observers hear nothing.
    obs.Take();
    // Two entries now refer to the same object, which shows that hiding does not end at the first
    // match.
    list.GetListItem(2)->SetItem(&objects[1]);
    list.HideItem(&objects[1]);
    for (int i : {1, 2}) {
        EXPECT_FALSE(list.GetListItem(i)->IsDisplayed());
        EXPECT_FALSE(list.GetListItem(i)->IsEnabled());
        EXPECT_EQ(list.GetListItem(i)->GetItem(), nullptr);
    }
    EXPECT_TRUE(obs.Take().empty());
    list.HideItem(nullptr);
}

TEST_F(ListFixture, ClosestVisible)
{
    for (int id : {40, 50})
        list.AddItem(new NListItem("more", "", id));
    // Items 10 20 30 40 50; current 30 hidden, 20 and 40 displayed: tie, lower wins.
    list.GoToID(30);
    list.GetListItem(2)->SetDisplayed(false);
    list.MoveToClosestVisible();
    EXPECT_EQ(list.GetId(), 20);

    // With 20 hidden as well, the nearest displayed neighbour of 30 is 40.
    list.GoToID(30);
    list.GetListItem(1)->SetDisplayed(false);
    list.MoveToClosestVisible();
    EXPECT_EQ(list.GetId(), 40);

    list.MoveToClosestVisible(); // current displayed: nothing
    EXPECT_EQ(list.GetId(), 40);
    // With nothing displayed there is no candidate, so the selection stays on a hidden item.
    for (int i = 0; i < 5; ++i)
        list.GetListItem(i)->SetDisplayed(false);
    list.MoveToClosestVisible();
    EXPECT_EQ(list.GetId(), 40);
}

TEST_F(ListFixture, CopiesAndSameness)
{
    obs.Take();
    NListParam reordered;
    Codes rObs;
    reordered.AddObserver(&rObs);
    // Same items, added as 30, 10, 20: IsSame does not depend on order.
    for (int i : {2, 0, 1})
        reordered.AddItem(new NListItem("item" + std::to_string(i), "img" + std::to_string(i), 10 * (i + 1), true,
                                        &objects[i]));
    rObs.Take();
    EXPECT_TRUE(reordered.IsSame(list));
    list.GoToID(20);
    obs.Take();
    // The target keeps its own order, so index 0 still holds 30 afterwards. Copy positions between
    // such lists by id, not by index.
    reordered = list; // same items: only the current item moves
    EXPECT_EQ(rObs.Take(), (V{5}));
    EXPECT_EQ(reordered.GetId(), 20);
    EXPECT_EQ(reordered.GetListItem(0)->GetId(), 30);

    NListParam different;
    Codes dObs;
    different.AddObserver(&dObs);
    different.AddItem(new NListItem("z", "", 99));
    different.SetName("kept");
    dObs.Take();
    different = list;
    // Different items force a rebuild, visible step by step: 3 for clearing, 4, 7, 7 for the three
    // added items and 5 for moving to the source's current id 20. The name is not overwritten.
    EXPECT_EQ(dObs.Take(), (V{3, 4, 7, 7, 5}));
    EXPECT_EQ(different.GetName(), "kept");
    EXPECT_EQ(different.GetDefaultValue(), 10); // from the first item added
    EXPECT_EQ(different.GetItem(), &objects[1]); // same item references

    // The copy owns new item objects with the same content and the same current id, but it does
    // not take over the name.
    NListParam copy(list);
    EXPECT_EQ(copy.GetId(), 20);
    EXPECT_EQ(copy.GetItemCount(), 3u);
    EXPECT_EQ(copy.GetName(), "(none)");
    EXPECT_NE(copy.GetListItem(0), list.GetListItem(0));
    EXPECT_TRUE(copy.IsSame(list));

    NListParam empty;
    different = empty;
    EXPECT_EQ(different.GetItemCount(), 0u);
    EXPECT_EQ(dObs.Take(), (V{3}));
}

TEST_F(ListFixture, LinkedListsFollow)
{
    NListParam twin(list);
    // The link works both ways: moving either list moves the other.
    list.LinkWith(&twin, true);
    list.GoToID(30);
    EXPECT_EQ(twin.GetId(), 30);
    twin.MoveToPrevious(false);
    EXPECT_EQ(list.GetId(), 20);
    twin.EnableLink(false, false);
    twin.GoToID(10);
    EXPECT_EQ(list.GetId(), 20);
    // The link comes back only when both lists agree. With 10 against 20 it stays off; once the
    // twin is at 20 it is restored, and the other list reports it as well.
    twin.AutoEnableLink();
    EXPECT_FALSE(twin.IsLinkEnabled());
    twin.GoToID(20);
    twin.AutoEnableLink();
    EXPECT_TRUE(list.IsLinkEnabled());
}

TEST_F(ListFixture, BinaryFormKeepsTheIndexOnly)
{
    list.GoToID(30);
    ParamBytes::Bytes golden = ParamBytes::LoadHex("params/list.hex");
    // An empty result ends the test here, before it is compared with anything.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ParamBytes::Written(list), golden);

    NListParam other(list);
    // Moves the copy away from index 2 first, so that a change made by reading can be seen.
    other.GoToID(10);
    obs.Take();
    other.ReadObject(ParamBytes::Stream(golden));
    // After reading, index and current item disagree: the index is 2 while the id is still 10. Do
    // not take GetId for the stored choice at this point. Writing again gives the same bytes, so
    // the form follows the index and not the current item.
    EXPECT_EQ(other.GetCurrentIndex(), 2);
    EXPECT_EQ(other.GetId(), 10); // the current item does not move
    EXPECT_EQ(other.GetName(), "lst");
    EXPECT_EQ(ParamBytes::Written(other), golden);
}

} // namespace
