#pragma once
// The PID page ("pid"): the control-loop gains of the Z, X and C drives, one
// list item per axis with the current, speed and position loops. The page
// only builds the widgets; the gains need a technician, and the binding
// refuses a write from the HMI below that level whatever the HMI shows.

#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"

#include "DataEntry_types.h"
#include "Pages_types.h"

class NAxisPart;
class NEdgerCycle;
class NMachine;

class PagePID_Language : public NUtils::NWLanguageDefinition {
public:
    PagePID_Language() : NWLanguageDefinition("Kv4", "PagePID") { LoadText(); }
    void DefineText() override {}
};

class PagePID : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "pid";
    // The gains can be changed from this user level on.
    static constexpr int kGainUserLevel = 1;

    PagePID(NMachine* machine, NEdgerCycle* cycle);
    ~PagePID() override = default;
    PagePID(const PagePID&) = delete;
    PagePID& operator=(const PagePID&) = delete;

private:
    void CreatePage();
    void CreateTabsForPart(NAxisPart* axis, UxDataTreeListItem* item);

    NMachine* machine;
    NEdgerCycle* cycle;
    NPage::NWidgetSet mWidgets;
};
