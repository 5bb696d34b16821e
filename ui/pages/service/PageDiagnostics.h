#pragma once
// The diagnostics page ("diagnostic"): one list item per machine part shown
// in diagnostics, with the part's settings, statuses and commands and, for
// the three axes, their positions and motions. A command button writes the
// command's word to the system command address; the cycle runs it in its
// diagnostics and maintenance states. When a part command fails anywhere in
// the machine, the page selects that part's item.

#include "nutils/param/NStringParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"

#include "DataEntry_types.h"
#include "Pages_types.h"

#include <map>
#include <memory>
#include <string>

class NAxisPart;
class NEdgerCycle;
class NMachine;
class NPart;
class NPartCommand;
class NPartSetting;
class NPartStatus;
class NUxString;
namespace NUtils {
class NParam;
}

class PageDiagnostics_Language : public NUtils::NWLanguageDefinition {
public:
    PageDiagnostics_Language() : NWLanguageDefinition("Kv4", "PageDiagnostics") { LoadText(); }
    void DefineText() override {}
};

class PageDiagnostics : public UxPage, public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr const char* kPageId = "diagnostic";
    static constexpr const char* kSelectionPrefix = "amqp://pagediagnostics_selectedListUID";
    static constexpr const char* kSystemCommand = "amqp://system_Command_Value";
    // Settings beyond this many are split over two columns.
    static constexpr std::size_t kOneColumnSettings = 10;
    // Commands at positions up to this one stay in the first column.
    static constexpr std::size_t kLastFirstColumnCommand = 4;

    PageDiagnostics(NMachine* machine, NEdgerCycle* cycle);
    ~PageDiagnostics() override;
    PageDiagnostics(const PageDiagnostics&) = delete;
    PageDiagnostics& operator=(const PageDiagnostics&) = delete;

    // A failed part command: selects the failing part's item.
    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NStringParam& GetSelection() { return DiagListUID; }

    // Labels a UI parameter with the given text; anything else is left alone.
    static void SetUILabelIfNeeded(NUtils::NParam* param, const std::string& label);

private:
    void CreatePage();
    void CreateTabsForPart(NPart* part, UxDataTreeListItem* item);
    UxWidget ConvertSettingToWidget(NPartSetting* setting, const std::string& prefix);
    UxWidget ConvertStatusToWidget(NPartStatus* status, const std::string& prefix);
    UxWidget ConvertCommandToWidget(NPart* part, NPartCommand* command, const std::string& prefix);
    // The machine's axis whose name is the part's, or null.
    NAxisPart* AxisOf(NPart* part) const;

    NMachine* machine;
    NEdgerCycle* cycle;
    NUtils::NStringParam DiagListUID;
    // Part UID to the one-based position of its item; fixed once built.
    std::map<std::string, int> mPositions;
    // The bindings go after the parameters they are bound to, so they go first.
    NPage::NWidgetSet mWidgets;
    std::unique_ptr<NUxString> mSelectionBinding;
    bool mObserving = false;
};
