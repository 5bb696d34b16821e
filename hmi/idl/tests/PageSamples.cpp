/*
 * Builds filled-in pages in memory for the tests to encode, decode and compare. Small helpers wrap
 * plain values with an optional address, entry builders combine these into widgets and commands,
 * and the sample functions assemble the results into tabs, trees and whole pages. SamplePages()
 * runs one lambda per page on a default UxPage and returns the pages with their names. Nothing
 * here depends on a clock, a file or a random number, so the same arguments give the same
 * structure again. Parts are handed over by value, so a part has to be complete before its parent
 * takes it.
 */
#include "PageSamples.h"

namespace hmitest {

// With an empty uri the address setter is skipped, so value_URI stays unset rather than being set
// to an empty text. The two differ on the wire: an unset address is left out, and a structure read
// over with plain read() then keeps the address it had. Flag, Int and Dbl follow the same rule.
UxString Str(const std::string& value, const std::string& uri) {
    UxString s;
    s.__set_value(value);
    if (!uri.empty()) s.__set_value_URI(uri);
    return s;
}

// The condition looks at uri and not at value, so Flag(false) still yields a value that was set
// explicitly, and merely lacks an address.
UxBool Flag(bool value, const std::string& uri) {
    UxBool b;
    b.__set_value(value);
    if (!uri.empty()) b.__set_value_URI(uri);
    return b;
}

UxInteger Int(int32_t value, const std::string& uri) {
    UxInteger i;
    i.__set_value(value);
    if (!uri.empty()) i.__set_value_URI(uri);
    return i;
}

UxDouble Dbl(double value, const std::string& uri) {
    UxDouble d;
    d.__set_value(value);
    if (!uri.empty()) d.__set_value_URI(uri);
    return d;
}

namespace {

// data serves twice, as the value the command sends and as its event id, so buttons that share one
// uri are told apart by it. The label gets no address here; a caller that needs one adds it to the
// returned command.
UxCommand SetValueButton(const std::string& label, const std::string& uri, const std::string& data) {
    UxCommand c;
    c.__set_commandType(UxCommandType::SET_VALUE);
    c.__set_label(Str(label));
    c.__set_value_URI(uri);
    c.__set_valueData(Str(data));
    c.__set_eventId(data);
    return c;
}

UxDataString TextEntry(const std::string& prefix, const std::string& name, const std::string& label,
                       const std::string& value) {
    const std::string base = prefix + "_" + name + "_";
    UxDataString e;
    e.__set_label(Str(label, base + "UILabel"));
    e.__set_currentValue(Str(value, base + "Value"));
    e.__set_readonly(Flag(false));
    e.__set_disable(Flag(false, base + "Disable"));
    e.__set_visible(Flag(true, base + "Visible"));
    return e;
}

// name is both the label text and a part of the addresses, unlike in TextEntry, which takes the
// label separately. Limits and default carry no address, and value is not checked against lo and
// hi, so the caller picks numbers that fit. Digits, unit and the default of 0.0 are the same for
// every number entry.
UxDataDouble NumberEntry(const std::string& prefix, const std::string& name, double value, double lo, double hi) {
    const std::string base = prefix + "_" + name + "_";
    UxDataDouble e;
    e.__set_label(Str(name, base + "UILabel"));
    e.__set_currentValue(Dbl(value, base + "Value"));
    e.__set_disable(Flag(false, base + "Disable"));
    e.__set_numDigits(2);
    e.__set_defaultValue(Dbl(0.0));
    e.__set_minValue(Dbl(lo));
    e.__set_maxValue(Dbl(hi));
    e.__set_unit(Str("mm"));
    e.__set_visible(Flag(true, base + "Visible"));
    e.__set_defaultPosEntry(Flag(true));
    return e;
}

UxDataSelection Choice(const std::string& prefix, const std::string& name, const std::vector<std::string>& items) {
    const std::string base = prefix + "_" + name + "_";
    UxDataSelection s;
    s.__set_label(Str(name, base + "UILabel"));
    // Selects by uID, not by position. The uIDs of the items start at 1, so 0 matches none of them
    // and the list begins without a chosen item.
    s.__set_currentUID(Int(0, base + "Value"));
    s.__set_disable(Flag(false, base + "Disable"));
    std::vector<UxDataSelectionItem> list;
    for (size_t i = 0; i < items.size(); ++i) {
        UxDataSelectionItem item;
        // index counts from 0 and uID from 1: for "Front", "Back", "Percent" the pairs are 0/1,
        // 1/2 and 2/3. Keeping the two apart makes a mix-up of the fields visible in a comparison.
        item.__set_index(Int(int(i)));
        item.__set_label(Str(items[i]));
        item.__set_uID(Int(int(i) + 1));
        item.__set_image_data(Str(""));
        list.push_back(item);
    }
    s.__set_items(list);
    s.__set_visible(Flag(true, base + "Visible"));
    return s;
}

UxImage Picture(const std::string& prefix, const std::string& data) {
    UxImage i;
    i.__set_image_data(Str(data, prefix + "_EncodedImageData_Value"));
    i.__set_visible(Flag(!data.empty(), prefix + "_EncodedImageData_Visible"));
    return i;
}

// One tab with one group of two widgets, a number and a selection. The widget names are fixed, so
// prefix alone keeps the addresses of different sub tabs apart. index becomes the tab's uid as
// text as well as its number, which lets a selectedTab text refer to it.
UxDataTreeTab SubTab(int index, const std::string& label, const std::string& prefix) {
    UxDataTreeTab tab;
    tab.__set_tabUid(std::to_string(index));
    tab.__set_tabIndex(int16_t(index));
    tab.__set_tabLabel(Str(label));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    UxWidgetGroup group;
    group.__set_groupUid("1");
    group.__set_groupIndex(1);
    group.__set_groupLabel(Str(label));
    group.__set_groupVisible(Flag(true));
    group.__set_col(widgetGroupUseCol::FIRST_COL);
    UxWidget a;
    a.__set_index(0);
    a.__set_doubleWidget(NumberEntry(prefix, "Size", 0.25, -5, 5));
    UxWidget b;
    b.__set_index(1);
    b.__set_selectionWidget(Choice(prefix, "Position", {"Front", "Back", "Percent"}));
    group.__set_widgets({a, b});
    tab.__set_groups({group});
    return tab;
}

// The right and the left tab share the addresses of the source list, the command buttons and the
// link switch, which do not contain the side. Sizes, picture, sub tabs and the selected sub tab do
// contain it, so those are separate per eye.
UxArvexEyeTab EyeTab(bool right) {
    const std::string side = right ? "right" : "left";
    UxArvexEyeTab tab;
    tab.__set_tabUid(right ? "1" : "2");
    tab.__set_tabIndex(right ? 1 : 2);
    tab.__set_tabLabel(Str(right ? "Right" : "Left"));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    UxDataString job = TextEntry("amqp://page_prodution", "JobNumber", "Job Number", "");
    job.__set_keyPadEntry(Flag(true, "amqp://page_production_JobNumber_Keypad_NumericalKeyPad_Value"));
    tab.__set_jobNumberEntry(job);
    tab.__set_jobSourceList(Choice("amqp://page_production", "Source", {"Local File", "Host", "Recut"}));
    UxCommand download = SetValueButton("Download", "amqp://page_production_Command_Value", "Download_Job");
    download.__set_disable(Flag(false, "amqp://page_prodution_JobNumber_Disable"));
    tab.__set_downloadBtn(download);
    UxCommand clamp = SetValueButton("Close Clamp", "amqp://page_production_Command_Value", "Cycle_Clamp");
    // SetValueButton leaves the label without an address. Writing to the member adds one and keeps
    // the text "Close Clamp"; this has to happen before the command is copied into the tab below.
    clamp.label.__set_value_URI("amqp://page_production_ClampStatus_Value");
    clamp.__set_bgColor(Str("bg-blue-focus"));
    clamp.__set_disable(Flag(false, "amqp://page_prodution_JobNumber_Disable"));
    // The left tab leaves iconNormal as a default command has it, so the two eyes also differ in
    // which members were set.
    if (right) clamp.__set_iconNormal(Str("file://icons/clamp.svg"));
    tab.__set_clampBtn(clamp);
    UxDataBool link;
    link.__set_label(Str("Link Sides", "amqp://page_production_link_eyes_LinkSides_UILabel"));
    link.__set_currentValue(Flag(false, "amqp://page_production_link_eyes_LinkSides_Value"));
    link.__set_defaultValue(Flag(false));
    link.__set_visible(Flag(true));
    tab.__set_linkEyes(link);
    UxDataString sizes = TextEntry("amqp://page_production_" + side, "ABCSize", "Sizes", "A: B: C:");
    // Replaces the readonly flag that TextEntry has already set to false.
    sizes.__set_readonly(Flag(true));
    tab.__set_abcSizes(sizes);
    tab.__set_image(Picture("amqp://page_production_" + side + "_eye", "png64.iVBORw0KGgoAAAANSUhEUg=="));
    const std::vector<std::pair<std::string, std::string>> subs = {
        {"Adjust", "adjust"}, {"Lens Blank", "generator"}, {"Info", "lens"}, {"Drill", "drill"}, {"Load", "load_selection"}};
    std::vector<UxDataTreeTab> tabs;
    for (size_t i = 0; i < subs.size(); ++i) {
        tabs.push_back(SubTab(int(i) + 1, subs[i].first, "amqp://page_production_" + side + "_eye_" + subs[i].second));
    }
    tab.__set_dataEntryTabs(tabs);
    tab.__set_selectedTab(Str("1", "amqp://page_production_" + side + "_subTab_selectedTab_Value"));
    return tab;
}

} // namespace

// prefix separates the status, time, progress and alarm addresses of one page from those of
// another. The four command buttons are the exception: they write to one common address whatever
// the prefix is.
UxCycleControl SampleCycleControl(const std::string& prefix) {
    UxCycleControl c;
    c.__set_processName(Str("Ready", prefix + "_CYCLE_NAME"));
    c.__set_processStatus(Str("Waiting for job", prefix + "_CYCLE_STATUS"));
    std::vector<UxCommand> commands;
    for (const char* word : {"START", "PAUSE", "RESUME", "STOP"}) {
        UxCommand cmd = SetValueButton(std::string("CYCLE_") + word, "amqp://system_Command_Value",
                                       std::string("CYCLE_") + word);
        std::string icon = word;
        // The cast is needed because tolower() is undefined for negative values other than EOF,
        // which a plain char can hold. The loop changes the copy in icon; word stays in capitals
        // for the visibility address.
        for (auto& ch : icon) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        cmd.__set_iconNormal(Str("file://icons/" + icon + ".svg"));
        cmd.__set_iconDisabled(Str("file://icons/" + icon + "_dis.svg"));
        cmd.__set_visible(Flag(true, prefix + "_CYCLE_" + word + "_Visible"));
        commands.push_back(cmd);
    }
    c.__set_commands(commands);
    c.__set_estimatedTotalTimeSec(Int(95, prefix + "_CYCLE_ESTIMATED_TIME"));
    c.__set_elapsedTimeSec(Int(12, prefix + "_CYCLE_ELAPSED_TIME"));
    // A fixed number, not computed from the two times above, so changing one of them does not
    // change the progress.
    c.__set_progressPercent(Dbl(12.5, prefix + "_CYCLE_PROGRESS"));
    UxCycleAlarm warning;
    warning.__set_type(ALARM_TYPE::ALARM_WARNING);
    // The warning text has no address while the error text has one, so both forms of a message
    // occur in one structure.
    warning.__set_message(Str("Recut"));
    warning.__set_acknowledged(Flag(true, prefix + "_CYCLE_RECUT_ALARM"));
    c.__set_warningAlarm(warning);
    UxCycleAlarm error;
    error.__set_type(ALARM_TYPE::ALARM_ERROR);
    error.__set_message(Str("Error", prefix + "_CYCLE_ERROR"));
    error.__set_acknowledged(Flag(true, prefix + "_CYCLE_ERROR_ALARM"));
    c.__set_errorAlarm(error);
    return c;
}

// The tab indexes run right 1, left 2, combined 3 and pause 4. They are independent of the order
// in which the tabs are built here, where pause comes before combined.
UxArvexProductionPage SampleArvexProductionPage() {
    UxArvexProductionPage page;
    page.__set_rightEye(EyeTab(true));
    page.__set_leftEye(EyeTab(false));
    UxArvexPauseTab pause;
    pause.__set_tabUid("pause");
    pause.__set_tabIndex(4);
    pause.__set_tabLabel(Str("Pause"));
    pause.__set_tabVisible(Flag(true));
    pause.__set_tabEnabled(Flag(true));
    pause.__set_image(Picture("amqp://page_production_pause", "http://localhost:8080/bgr"));
    UxWidgetGroup modifier;
    modifier.__set_groupUid("1");
    modifier.__set_groupIndex(1);
    modifier.__set_groupLabel(Str("Modifier"));
    modifier.__set_groupVisible(Flag(true));
    modifier.__set_col(widgetGroupUseCol::FIRST_COL);
    std::vector<UxWidget> widgets;
    UxWidget position;
    position.__set_index(0);
    position.__set_selectionWidget(Choice("amqp://page_production_pause_modifier", "Position", {"Front", "Back"}));
    widgets.push_back(position);
    // Starts at 1 because the position widget above has index 0. The post-increment below gives
    // "Curve" 1 and "BSB_Width" 5, so the group ends with six widgets numbered without a gap.
    int16_t index = 1;
    for (const char* name : {"Curve", "Modifier", "Width", "Depth", "BSB_Width"}) {
        UxWidget w;
        w.__set_index(index++);
        w.__set_doubleWidget(NumberEntry("amqp://page_production_pause_modifier", name, 0.0, -2, 2));
        widgets.push_back(w);
    }
    modifier.__set_widgets(widgets);
    pause.__set_positionModifierGroup(modifier);
    page.__set_pause(pause);
    UxArvexCombinedViewTab combined;
    combined.__set_tabUid("combined");
    combined.__set_tabIndex(3);
    combined.__set_tabLabel(Str("Combined View"));
    combined.__set_tabVisible(Flag(true));
    combined.__set_tabEnabled(Flag(true));
    combined.__set_combinedImage(Picture("amqp://page_production_combined", ""));
    page.__set_combined(combined);
    // "1" is the uid that EyeTab(true) gives its tab, so the right eye is the selected one.
    page.__set_selectedTab(Str("1", "amqp://page_production_selectedTab_Value"));
    page.__set_cycleControl(SampleCycleControl("amqp://page_production_cyclecontrol"));
    return page;
}

// The widget count is the product of the three arguments: SampleDataTree(3, 4, 5) holds 60 widgets
// in 12 groups. A count of 0 leaves the list at that level empty, so callers that pick
// listItems[0] or tabs[1] must ask for at least that many. Indexes are cast to 16 bits, which
// limits useful counts to that range.
UxPageDataTree SampleDataTree(int entries, int tabsPerEntry, int widgetsPerGroup) {
    static const char* roles[] = {"Settings", "Status", "Commands", "Movement"};
    UxPageDataTree tree;
    std::vector<UxDataTreeListItem> items;
    for (int e = 0; e < entries; ++e) {
        const std::string part = "Axis" + std::to_string(e);
        UxDataTreeListItem item;
        item.__set_itemUid(std::to_string(e));
        item.__set_itemIndex(int16_t(e));
        // The non-ASCII letter takes more than one byte in UTF-8, so a length counted in letters
        // would not match the encoded text.
        item.__set_itemLabel(Str(part + " Ä"));
        item.__set_itemVisible(Flag(true));
        // Disables the items 0, 3, 6 and so on, so a tree of three items has one disabled and two
        // enabled.
        item.__set_itemEnabled(Flag(e % 3 != 0));
        item.__set_selectedTabUid(Str(""));
        std::vector<UxDataTreeTab> tabs;
        for (int t = 0; t < tabsPerEntry; ++t) {
            // The roles repeat after four tabs. A fifth tab of an item would be "Settings" again,
            // with the same uid and the same addresses as the first, so up to four tabs stay
            // distinct.
            const std::string role = roles[t % 4];
            const std::string prefix = "amqp://page_diagnostic_" + part + "_" + role;
            UxDataTreeTab tab;
            tab.__set_tabUid(part + "_" + role);
            tab.__set_tabIndex(int16_t(t));
            tab.__set_tabLabel(Str(role));
            UxWidgetGroup group;
            group.__set_groupUid(t == 2 ? "Command" : "Status");
            // Cycles through the values 1, 2, 3 and back to 1 for the fourth tab. The cast is
            // required because C++ does not convert an integer to an enum implicitly.
            group.__set_col(static_cast<widgetGroupUseCol::type>(1 + t % 3));
            std::vector<UxWidget> widgets;
            for (int w = 0; w < widgetsPerGroup; ++w) {
                UxWidget widget;
                widget.__set_index(int16_t(w));
                const std::string name = "P" + std::to_string(w);
                // Five widget kinds take turns. Five widgets per group give one of each, the sixth
                // is a number entry again, and a group of two holds just a number and a text.
                switch (w % 5) {
                case 0: widget.__set_doubleWidget(NumberEntry(prefix, name, w * 0.5, -100, 100)); break;
                case 1: widget.__set_stringWidget(TextEntry(prefix, name, name, "text " + std::to_string(w))); break;
                // The braces here and in case 3 are needed: without them a later label would jump
                // past the initialisation of a local structure, which does not compile.
                case 2: {
                    UxDataInt i;
                    i.__set_label(Str(name, prefix + "_" + name + "_UILabel"));
                    // Gives negative as well as positive numbers: widget 2 has -6 and widget 7 has
                    // 29.
                    i.__set_currentValue(Int(w * 7 - 20, prefix + "_" + name + "_Value"));
                    i.__set_minValue(Int(-1000));
                    i.__set_maxValue(Int(1000));
                    widget.__set_intWidget(i);
                    break;
                }
                case 3: {
                    UxDataBool b;
                    b.__set_label(Str(name));
                    // This case is reached for w = 3, 8, 13 and so on, so the value alternates:
                    // false for 3, true for 8.
                    b.__set_currentValue(Flag(w % 2 == 0, prefix + "_" + name + "_Value"));
                    b.__set_renderType(RENDER_TYPE_BOOL::STATUS);
                    widget.__set_boolWidget(b);
                    break;
                }
                default:
                    widget.__set_actionWidget(SetValueButton(name, prefix + "_" + name + "_Value", "MOVE_LEFT"));
                    // The holder of a widget kind is empty until its setter has run, so the
                    // repetition flag can be written through it only after the line above.
                    widget.actionWidget->__set_allowRepetition(Flag(true));
                    break;
                }
                widgets.push_back(widget);
            }
            group.__set_widgets(widgets);
            tab.__set_groups({group});
            tabs.push_back(tab);
        }
        item.__set_tabs(tabs);
        items.push_back(item);
    }
    tree.__set_listItems(items);
    // "0" is the uid of the first item, so the selection refers to an existing entry as long as
    // entries is at least 1.
    tree.__set_selectedItemUid(Str("0", "amqp://page_diagnostic_selectedItem_Value"));
    return tree;
}

// The 17 pages and the two extra trees in the fresh reading test make 19, and that test asks for
// at least 30 including its corpus files. It also reads each page over every other, so a page
// added here is combined with all the rest. The name appears in the trace of a failing pair and
// should stay unique.
std::vector<std::pair<std::string, UxPage>> SamplePages() {
    std::vector<std::pair<std::string, UxPage>> pages;
    // The parameter is auto because each lambda passed in has a type of its own. The page is
    // filled by reference and copied into the list afterwards, so what fill sets is complete by
    // then.
    auto add = [&](const std::string& name, const std::string& id, auto fill) {
        UxPage page;
        page.__set_id(id);
        fill(page);
        pages.emplace_back(name, page);
    };

    add("page_home", "home", [](UxPage& p) {
        UxPageHome home;
        home.__set_version(Str("Arvex 3.1.4"));
        // Changes one member of a button in place and keeps the rest of its default content,
        // whereas button5 below is built separately and replaces the whole member.
        home.button2.__set_newPageId("diagnostic");
        home.button4.__set_newPageId("cyclepreferences");
        UxCommand counters;
        counters.__set_newPageId("counters");
        counters.__set_label(Str("Counters"));
        home.__set_button5(counters);
        home.__set_languageList(Choice("amqp://page_home", "Language", {"English", "Deutsch", "Français"}));
        home.__set_hideHeaderBar(Flag(false));
        home.__set_inactivityTimeout(Int(120, "amqp://page_home_InactivityTimeout_Value"));
        home.__set_inactivityStatus(Flag(false, "amqp://page_home_InactivityStatus_Value"));
        UxUserManagement user;
        user.__set_userSelection(Choice("amqp://page_home_user", "User", {"Operator", "Service"}));
        user.__set_input(TextEntry("amqp://page_home_user", "Password", "Password", ""));
        user.__set_buttonOk(SetValueButton("Ok", "amqp://page_home_user_Login_Value", "LOGIN"));
        user.__set_currentUserLevel(Int(1, "amqp://page_home_user_Level_Value"));
        home.__set_userMgmt(user);
        home.__set_birdviewTimeout(Int(5, "amqp://page_home_BirdViewTimeout_Value"));
        p.__set_pageHome(home);
    });
    add("page_menu", "maintenance", [](UxPage& p) {
        UxPageMenu menu;
        const char* targets[] = {"cleaning", "counters", "backup", "calibration", "diagnostic", "logs", "support", "pid", "update"};
        // The loop bound, this array and targets must have the same length. The buttons of the
        // menu are separate members and cannot be indexed, hence the nine setter calls, with
        // buttons[0] going to button1.
        UxCommand buttons[9];
        for (int i = 0; i < 9; ++i) {
            buttons[i].__set_newPageId(targets[i]);
            buttons[i].__set_label(Str(targets[i]));
            buttons[i].__set_iconNormal(Str(std::string("file://icons/") + targets[i] + ".svg"));
        }
        menu.__set_button1(buttons[0]);
        menu.__set_button2(buttons[1]);
        menu.__set_button3(buttons[2]);
        menu.__set_button4(buttons[3]);
        menu.__set_button5(buttons[4]);
        menu.__set_button6(buttons[5]);
        menu.__set_button7(buttons[6]);
        menu.__set_button8(buttons[7]);
        menu.__set_button9(buttons[8]);
        p.__set_pageMenu(menu);
    });
    add("page_simple_cycle", "simplecycle", [](UxPage& p) {
        UxPageSimpleCycle cycle;
        cycle.__set_cycleControl(SampleCycleControl("amqp://page_simplecycle_cyclecontrol"));
        // Takes the groups of the second tab, which is why the tree is built with two tabs. The
        // temporary tree lives until the end of the statement, so the list still exists while the
        // setter copies it. It holds one group with a number, a text and an integer widget.
        cycle.__set_cycleInfo(SampleDataTree(1, 2, 3).listItems[0].tabs[1].groups);
        cycle.__set_label(Str("Cycle"));
        p.__set_pageSimpleCycle(cycle);
    });
    add("page_data_tree", "diagnostic", [](UxPage& p) { p.__set_pageDataTree(SampleDataTree(3, 4, 5)); });
    add("page_message", "cyclemessage", [](UxPage& p) {
        UxPageMessage m;
        m.__set_image(Picture("amqp://page_cyclemessage", "png64.AAAA"));
        // Has to follow __set_image, which replaces the whole picture and would discard a flag set
        // earlier.
        m.image.__set_pointerEnable(Flag(false));
        m.__set_text(Str("Remove the lens and press Ok", "amqp://page_cyclemessage_Text_Value"));
        UxDataInt number;
        number.__set_label(Str("Count"));
        number.__set_currentValue(Int(3, "amqp://page_cyclemessage_Int_Value"));
        m.__set_intergerInput(number);
        m.__set_doubleInput(NumberEntry("amqp://page_cyclemessage", "Value", -1.5, -10, 10));
        m.__set_stringInput(TextEntry("amqp://page_cyclemessage", "Text", "Text", "ß"));
        m.__set_selectionInput(Choice("amqp://page_cyclemessage", "Choice", {"A", "B"}));
        m.__set_buttonYes(SetValueButton("Yes", "amqp://page_cyclemessage_Answer_Value", "YES"));
        m.__set_buttonNo(SetValueButton("No", "amqp://page_cyclemessage_Answer_Value", "NO"));
        m.__set_buttonOk(SetValueButton("Ok", "amqp://page_cyclemessage_Answer_Value", "OK"));
        m.__set_buttonCancel(SetValueButton("Cancel", "amqp://page_cyclemessage_Answer_Value", "CANCEL"));
        m.__set_cycleControl(SampleCycleControl("amqp://page_cyclemessage_cyclecontrol"));
        p.__set_pageMessage(m);
    });
    add("page_bird_view", "birdview", [](UxPage& p) {
        UxPageBirdView b;
        b.__set_appName(Str("Arvex"));
        b.__set_appStatus(Str("READY", "amqp://page_birdview_State_Value"));
        b.__set_appImage(Picture("amqp://page_birdview", "file://images/ready.png"));
        p.__set_pageBirdView(b);
    });
    // Sets none of the page kinds, so this sample covers a page whose holders are all empty.
    add("page_header_and_back", "logs", [](UxPage& p) {
        p.__set_header(Str("Logs"));
        p.__set_disableBackBtn(Flag(true));
    });
    add("custom_arvex_production", "production", [](UxPage& p) {
        UxCustomPage custom;
        // The slot is filled in a local UxCustomPage, and the setter of pageCustom then stores it
        // and marks it as set in one step.
        custom.__set__ArvexProductionPage(SampleArvexProductionPage());
        p.__set_pageCustom(custom);
    });
    add("custom_tolvadrin_cycle", "tolvadrin", [](UxPage& p) {
        UxTolvadrinQorCyclePage page;
        page.__set_cycleControl(SampleCycleControl("amqp://page_tolvadrin"));
        UxTolvadrinQorCycleTab tab;
        tab.__set_tabUid("t1");
        tab.__set_tabIndex(0);
        tab.__set_image(Picture("amqp://page_tolvadrin_t1", "png64.BBBB"));
        tab.__set_jobInfo(SampleDataTree(1, 1, 2).listItems[0].tabs[0].groups[0]);
        // The same tab twice: equal elements, even with equal uids, must survive as two list
        // entries.
        page.__set_tabs({tab, tab});
        // Fills the slot directly inside the holder instead of building a UxCustomPage first.
        // Ensure() comes before the access because pageCustom is still empty in a default page.
        p.pageCustom.Ensure().__set_tolvadrinCyclePage(page);
        // The setter above marks the slot within the custom page, not pageCustom within the page.
        // Without this line the optional member would count as unset and the content would be
        // missing from the encoded page. The custom pages below follow the same two steps.
        p.__isset.pageCustom = true;
    });
    add("custom_ilvar_production", "ilvar", [](UxPage& p) {
        UxIlvarProductionPage page;
        page.__set_cycleControl(SampleCycleControl("amqp://page_ilvar"));
        UxLens lens;
        lens.__set_jobtrayID(Int(7));
        lens.__set_isLeftSide(Flag(true));
        lens.__set_side(Str("L"));
        // The enum converts implicitly to the integer that Int expects, so the field carries a
        // plain number and not an enum type.
        lens.__set_position(Int(lensPositionIlvarMachine::POS3_ROUNDTABLE));
        UxJobtray jobtray;
        jobtray.__set_id(Int(7));
        // Both lenses refer to tray 7 through jobtrayID, the same number as the id of this tray.
        // The same lens is used again for the handling and the gripper below.
        jobtray.__set_lenses({lens, lens});
        jobtray.__set_visible(Flag(true));
        page.__set_jobTrays({jobtray});
        UxLenstray lenstray;
        lenstray.__set_id(Int(2));
        // An empty list that was set explicitly, in contrast to the filled one of the job tray.
        lenstray.__set_lenses({});
        page.__set_lensTrays({lenstray});
        UxHandlingLoadingUnloading handling;
        handling.__set_lensTray2Machine(lens);
        UxDataInt pos;
        pos.__set_currentValue(Int(lensPositionIlvarMachine::POS2_LOADING));
        handling.__set_posHandling(pos);
        page.__set_handlingLoadingUnloading(handling);
        UxRoundtable table;
        table.station5.__set_stationUid("S5");
        table.station5.__set_stationStatus(machineStationStatus::STATION_WARNING);
        table.station5.__set_warningExists(Flag(true));
        table.station6.__set_stationUid("S6");
        // The status is given as a raw number through a cast, so the field is also tested with a
        // value that is not written by name.
        table.station6.__set_stationStatus(static_cast<machineStationStatus::type>(7));
        table.gripper1.__set_gripperUid("G1");
        table.gripper1.__set_gripperIndex(1);
        table.gripper1.__set_lens(lens);
        table.__set_rotationGripper1ToStation(Int(60));
        page.__set_roundtable(table);
        p.pageCustom.Ensure().__set_ilvarProductionPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_ilvar_overview", "inspection", [](UxPage& p) {
        UxIlvarInspectionOverviewPage page;
        page.__set_imageCI(Picture("amqp://page_inspection_ci", "png64.CI"));
        page.__set_imageAR(Picture("amqp://page_inspection_ar", "png64.AR"));
        page.__set_captionCI(Str("CI"));
        UxDataBool result;
        result.__set_currentValue(Flag(true));
        page.__set_result(result);
        page.__set_poweredBy(Str("Vessik"));
        p.pageCustom.Ensure().__set_ilvarInspectionOverviewPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_ilvar_station", "station", [](UxPage& p) {
        UxIlvarProductionStationPage page;
        page.ciTab.__set_tabUid("ci");
        page.ciTab.__set_tabIndex(0);
        UxIlvarProductionStationCIARGeneral general;
        UxIlvarProductionTableLastJobs table;
        UxIlvarProductionLastJobsListHeader header;
        header.__set_jobId(Str("Job"));
        table.__set_header(header);
        table.__set_newCiLastJobsRow(Str("4711;1;2;3;OK"));
        table.__set_resultSortingRatio(NumberEntry("amqp://page_station", "Ratio", 0.75, 0, 1));
        general.__set_tableLastJobs(table);
        general.__set_connectionStatuses({UxDataBool(), UxDataBool()});
        // Uses a complete tree item with its two tabs, "Settings" and "Status", not just the
        // groups of one tab.
        general.__set_subTabs(SampleDataTree(1, 2, 2).listItems[0]);
        page.ciTab.__set_ciArGeneral(general);
        page.arTab.__set_tabUid("ar");
        page.__set_selectedTab(Str("ci", "amqp://page_station_selectedTab_Value"));
        p.pageCustom.Ensure().__set_ilvarProductionStationPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_alarm", "alarm", [](UxPage& p) {
        UxAlarmPage page;
        UxAlarmPageTab listTab;
        listTab.alarmListTab.__set_tabUid("list");
        listTab.alarmListTab.__set_btnDismiss(UxCommand());
        UxInfiniteScroll scroll;
        UxLong last;
        // Needs 41 bits, so a reader or writer that cuts the value to 32 bits would be noticed.
        last.__set_value(1234567890123LL);
        scroll.__set_lastItemId(last);
        listTab.alarmListTab.__set_infiniteScroll(scroll);
        // The list tab is a direct member and was filled in place, which does not touch its mark
        // in the surrounding tab, so the mark is set by hand. The chart tab below is handled the
        // same way, and the two list elements thus carry different kinds.
        listTab.__isset.alarmListTab = true;
        UxAlarmPageTab chartTab;
        chartTab.alarmChartTab.__set_tabUid("chart");
        chartTab.alarmChartTab.__set_minFreq(Int(1));
        chartTab.__isset.alarmChartTab = true;
        page.__set_tabs({listTab, chartTab});
        page.__set_filter({SampleDataTree(1, 1, 2).listItems[0].tabs[0].groups[0]});
        page.__set_btnApply(UxCommand());
        p.pageCustom.Ensure().__set_alarmPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_alarm_chart_config", "alarmchartconfig", [](UxPage& p) {
        UxAlarmChartConfigPage page;
        UxAlarmChartConfigSelection sel;
        sel.__set_msgID(Int(17));
        sel.__set_visible(Flag(true));
        sel.__set_itemIsSelected(Flag(false));
        page.__set_items({sel, sel});
        page.__set_btnOkay(UxCommand());
        // The text is {"17":false}: its key and value match the msgID 17 and the itemIsSelected
        // flag of the entries above. Nothing links them, so they have to be changed together.
        page.__set_selectedItemStateJson(Str("{\"17\":false}"));
        p.pageCustom.Ensure().__set_alarmChartConfigPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_alarm_list_report", "alarmreport", [](UxPage& p) {
        UxAlarmListReportPage page;
        page.alarmType.__set_errorType(Flag(true));
        page.__set_type(TextEntry("amqp://page_alarmreport", "Type", "Type", "Error"));
        page.__set_date(TextEntry("amqp://page_alarmreport", "Date", "Date", "12/13/2026"));
        page.__set_details(Str("Spindle over current"));
        p.pageCustom.Ensure().__set_alarmListReportPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_darnix_production", "darnix", [](UxPage& p) {
        UxDarnixProductionPage page;
        page.__set_liveFeed(Picture("amqp://page_darnix", "http://localhost:8080/bgr"));
        page.rightButtons.__set_groupUid("buttons");
        page.__set_bottomBarVisible(Flag(true));
        // Two default groups: the list has length 2 although its elements have no content of their
        // own.
        page.__set_bottomDataEntry({UxWidgetGroup(), UxWidgetGroup()});
        page.__set_saveBtn(SetValueButton("Save", "amqp://page_darnix_Command_Value", "SAVE"));
        p.pageCustom.Ensure().__set__DarnixProductionPage(page);
        p.__isset.pageCustom = true;
    });
    add("custom_helvo_production", "helvo", [](UxPage& p) {
        UxHelvoProductionPage page;
        page.__set_stringJobEntry(TextEntry("amqp://page_helvo", "Job", "Job", "123"));
        page.intJobEntry.__set_currentValue(Int(123));
        page.frameDBL.__set_currentValue(Dbl(18.5));
        page.__set_showEyeEnum(Int(2));
        // Writes two levels deep into members that exist by value, so no holder has to be filled
        // first. The uids "right" and "left" differ, which would reveal swapped eyes.
        page.rightEye.eyeSizes.__set_groupUid("right");
        page.leftEye.eyeSizes.__set_groupUid("left");
        page.__set_selectedTab(Str("1"));
        p.pageCustom.Ensure().__set__HelvoProductionPage(page);
        p.__isset.pageCustom = true;
    });
    return pages;
}

} // namespace hmitest
