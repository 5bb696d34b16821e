/*
 * Turns a page's data tree into comparable text and gives page tests a world with a scripted
 * partner for dialogs. DumpTree walks items, tabs, groups and widgets in their stored order and
 * passes each widget to DumpWidget; both use Flag so that an unset field looks different from one
 * set to false. ProcessPageFixture adds inbound handling to the binding world and takes things
 * down in a fixed order through the DropPages hook. With ResponderLink, a test fills in the
 * answers before it triggers a command and reads the recorded dialogs and restarts afterwards.
 */
#pragma once
// The tool, material and process pages' tests: the binding world, small
// process data written inline, and a short text form of a data-tree page
// (uids, indices, labels, visibility with its address, columns, and per
// widget its kind, label and value address) for golden-file comparison.

#include "ui/tests/pages/PageFixture.h"

#include "ui/binding/generator/NUxGenerator.h"

#include "DataEntry_types.h"
#include "Pages_types.h"

#include <sstream>
#include <string>

namespace ProcessPageTest {

// The caller passes the __isset bit, since a UxBool cannot tell by itself whether its owner set
// it. Unset gives "-", a plain true gives "true", and a true bound to address X gives "true@X".
inline std::string Flag(const UxBool& flag, bool set)
{
    if (!set)
        return "-";
    return std::string(flag.value ? "true" : "false") + (flag.value_URI.empty() ? "" : "@" + flag.value_URI);
}

// The first kind whose __isset bit is on decides the line, and that test also guards the pointer
// read after it. Extra state is printed only for some kinds, such as disabled for int and readonly
// for string, so a change in another kind's state does not show in a dump.
inline std::string DumpWidget(const UxWidget& w)
{
    std::ostringstream out;
    out << "      widget " << (w.__isset.index ? std::to_string(w.index) : "-") << " ";
    if (w.__isset.boolWidget)
        out << "bool '" << w.boolWidget->label.value << "' " << w.boolWidget->currentValue.value_URI;
    else if (w.__isset.intWidget)
        out << "int '" << w.intWidget->label.value << "' " << w.intWidget->currentValue.value_URI
            << (w.intWidget->disable.value ? " disabled" : "");
    else if (w.__isset.doubleWidget)
        out << "double '" << w.doubleWidget->label.value << "' " << w.doubleWidget->currentValue.value_URI
            << " visible=" << Flag(w.doubleWidget->visible, w.doubleWidget->__isset.visible);
    else if (w.__isset.stringWidget)
        out << "string '" << w.stringWidget->label.value << "' " << w.stringWidget->currentValue.value_URI
            << (w.stringWidget->readonly.value ? " readonly" : "");
    else if (w.__isset.selectionWidget)
        out << "selection '" << w.selectionWidget->label.value << "' " << w.selectionWidget->currentUID.value_URI;
    else if (w.__isset.actionWidget)
        out << "action '" << w.actionWidget->label.value << "' " << w.actionWidget->valueData.value << " -> "
            << w.actionWidget->value_URI << " disable=" << Flag(w.actionWidget->disable, w.actionWidget->__isset.disable);
    else if (w.__isset.imageWidget)
        out << "image " << w.imageWidget->image_data.value_URI;
    else
        out << "none";
    out << "\n";
    return out.str();
}

// Order is kept and nothing is sorted, so a moved item or widget shows as a difference. Any change
// to spacing or wording here alters the text that is compared with the golden files.
inline std::string DumpTree(const UxPage& page)
{
    std::ostringstream out;
    out << "page " << page.id << "\n";
    // A page without a data tree yields just its page line; the tree pointer is not followed.
    if (!page.__isset.pageDataTree)
        return out.str();
    const UxPageDataTree& tree = *page.pageDataTree;
    out << "selected " << (tree.__isset.selectedItemUid ? "'" + tree.selectedItemUid.value + "' " +
                                                              tree.selectedItemUid.value_URI
                                                        : "-")
        << "\n";
    for (const UxDataTreeListItem& item : tree.listItems) {
        out << "item " << item.itemUid << " index " << (item.__isset.itemIndex ? std::to_string(item.itemIndex) : "-")
            << " '" << item.itemLabel.value << "' visible " << Flag(item.itemVisible, item.__isset.itemVisible)
            << " enabled " << Flag(item.itemEnabled, item.__isset.itemEnabled) << " tab "
            << (item.__isset.selectedTabUid ? "'" + item.selectedTabUid.value + "' " + item.selectedTabUid.value_URI
                                            : "-")
            << "\n";
        for (const UxDataTreeTab& tab : item.tabs) {
            out << "  tab " << tab.tabUid << " index " << (tab.__isset.tabIndex ? std::to_string(tab.tabIndex) : "-")
                << " '" << tab.tabLabel.value << "' visible " << Flag(tab.tabVisible, tab.__isset.tabVisible)
                << " enabled " << Flag(tab.tabEnabled, tab.__isset.tabEnabled) << "\n";
            for (const UxWidgetGroup& group : tab.groups) {
                // The quotes keep an empty uid or label visible as ''.
                out << "    group '" << group.groupUid << "' index "
                    << (group.__isset.groupIndex ? std::to_string(group.groupIndex) : "-") << " '"
                    << group.groupLabel.value << "' col " << (group.__isset.col ? std::to_string(group.col) : "-")
                    << " visible " << Flag(group.groupVisible, group.__isset.groupVisible) << " enabled "
                    << Flag(group.groupEnabled, group.__isset.groupEnabled) << "\n";
                for (const UxWidget& widget : group.widgets)
                    out << DumpWidget(widget);
            }
        }
    }
    return out.str();
}

} // namespace ProcessPageTest

// The binding world for pages over process data; the generator's kept
// widgets go before the data they bind.
class ProcessPageFixture : public BindingFixture {
protected:
    void SetUp() override
    {
        // The base world comes first, as inbound handling is started on top of it.
        BindingFixture::SetUp();
        StartInbound();
    }
    void TearDown() override
    {
        // Called from TearDown and not from a destructor, so the derived test's override still
        // runs while its members are alive.
        DropPages();
        NUxGenerator::Clear();
        BindingFixture::TearDown();
    }
    // Pages made by the test go here (before the generator's widgets).
    virtual void DropPages() {}
};

// The cycle's side of the pages' dialogs, answered by the test: each dialog
// is recorded and answered by the next scripted answer (OK with no text when
// none is left); restart prompts are recorded apart.
class ResponderLink : public FakeHmiCycleLink {
public:
    // A copy of the message's values, so it stays valid after the message itself is gone.
    struct Shown {
        int type;
        int buttons;
        std::string text;
        int intValueA;
    };
    struct Answer {
        int response;
        std::string text;
    };

    void SendCycleMessage(NCycleMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Recorded before the reply is filled in, so the entry shows the message as the page sent
        // it.
        dialogs.push_back(Record(message));
        // A screen change is recorded but uses up no scripted answer; the queue serves only
        // messages that expect a reply.
        if (message.GetType() == NCycleMessage::MSG_TYPE_SHOW_SCREEN)
            return;
        Answer answer{NCycleMessage::RES_OK, ""};
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        // The reply goes into the caller's own message, which is where the page finds the button
        // and the typed text after the call.
        message.responseId.SetValue(answer.response);
        message.stringValueA.SetValue(answer.text);
    }
    void SendRestartMessage(NCycleMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        restarts.push_back(Record(message));
        // The same answer serves every restart prompt and does not come from the queue, so a test
        // can script dialogs without counting restarts.
        message.responseId.SetValue(restartAnswer);
    }
    void CalibrateTool(NTool* tool) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        calibrated.push_back(tool);
    }

    // Used from the front, one for each dialog that expects a reply.
    std::vector<Answer> answers;
    int restartAnswer = NCycleMessage::RES_OK;
    std::vector<Shown> dialogs;
    std::vector<Shown> restarts;
    std::vector<NTool*> calibrated;

private:
    static Shown Record(NCycleMessage& message)
    {
        return {message.type.GetValue(), message.buttons.GetValue(), message.text.GetValue(),
                message.intValueA.GetValue()};
    }
    // Held by the three overrides while they touch the lists. It is not recursive, so none of them
    // may call another.
    std::mutex mMutex;
};
