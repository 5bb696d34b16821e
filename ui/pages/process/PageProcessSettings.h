#pragma once
// The process-settings page of one process tool type: per lens material of
// the tool type one list item, per phase of the material one tab, per
// settings block of the phase one widget group, per parameter one widget.
// Every widget is a two-way binding to the process data; which groups and
// widgets show is decided by the settings objects, the page only binds
// their visibility flags. Built once, never rebuilt.

#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

#include <memory>
#include <string>
#include <vector>

class NMachine;
class NProcessToolType;
class NProcessMaterial;
class NProcessPhase;
class NRoughMaterialSettings;
class NFinishMaterialSettings;
class NDryPolishMaterialSettings;
class NWetPolishMaterialSettings;
class NBackSafetyBevelMaterialSettings;
class NGrooveMaterialSettings;
class NDrillMaterialSettings;
class NSpiralToolMaterialSettings;
class NMaterialSettings;
class NUxBool;
class NUxCommand;
namespace NUtils {
class NParamGroup;
class NUIButtonParam;
} // namespace NUtils

class PageProcessSettings_Language : public NUtils::NWLanguageDefinition {
public:
    PageProcessSettings_Language() : NWLanguageDefinition("Kv4", "PageProcessSettings") { LoadText(); }
    void DefineText() override {}
};

class PageProcessSettings : public UxPage, public NUtils::NWLanguage {
public:
    // The page id is the tool type's page name (lower case, no blanks or commas).
    PageProcessSettings(const std::string& pageId, NProcessToolType* toolType, NMachine* machine);
    ~PageProcessSettings() override;
    PageProcessSettings(const PageProcessSettings&) = delete;
    PageProcessSettings& operator=(const PageProcessSettings&) = delete;

    const std::string& GetPageId() const { return mPageId; }

private:
    void CreatePage();
    void CreateTabsForMaterial(NProcessMaterial* material, UxDataTreeListItem* item);
    void CreateSettingsForPhase(NProcessPhase* phase, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NRoughMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NFinishMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NDryPolishMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NWetPolishMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NBackSafetyBevelMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NGrooveMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSettingsForPhase(NDrillMaterialSettings* settings, UxDataTreeTab* tab);
    void CreateSpiralSettingsForPhase(NSpiralToolMaterialSettings* settings, UxDataTreeTab* tab,
                                      const std::string& phaseTag);

    // The address root of a tab: material, tool type (as typed) and phase tag.
    std::string TabRoot(const std::string& phaseTag) const;
    // A group of a block: its parameters as widgets under root + "_" + uid + "_";
    // with bound visibility the group shows while the block's flag is true.
    UxWidgetGroup BlockGroup(NUtils::NParamGroup& params, NMaterialSettings* boundBlock, const std::string& uid,
                             int16_t index, widgetGroupUseCol::type col, const std::string& root);
    UxWidgetGroup ResetGroup(NUtils::NUIButtonParam& button, int16_t index, const std::string& root);

    std::string mPageId;
    NProcessToolType* mToolType;
    NMachine* mMachine;
    // The material whose tabs are being built.
    std::string mMaterialName;
    // The visibility and reset bindings: they stay registered with their
    // parameters for the page's life.
    std::vector<std::unique_ptr<NUxBool>> mVisibleBindings;
    std::vector<std::unique_ptr<NUxCommand>> mResetBindings;
};
