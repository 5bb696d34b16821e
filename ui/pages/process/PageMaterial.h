#pragma once
// The material page ("material"): one list item per lens material of the
// material library, with the tab "Common" for the material's own parameters
// and one tab per settings block ("Regular", "AR", "Thick"). Every widget is
// a two-way binding to the material's parameters. Built once from the
// library at start-up; a material deleted on the material-library page keeps
// its item until the restart, but its widgets are unbound at once.

#include "nutils/text/NWLanguage.h"
#include "ui/pages/process/NPageBindings.h"

#include "Pages_types.h"

#include <string>

class NMachine;
class NMaterial;
class NMaterialLibrary;
class NCommonMaterialSettingsBlock;

class PageMaterial_Language : public NUtils::NWLanguageDefinition {
public:
    PageMaterial_Language() : NWLanguageDefinition("Kv4", "PageMaterial") { LoadText(); }
    void DefineText() override {}
};

class PageMaterial : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "material";
    static constexpr const char* kRoot = "amqp://pagematerial_";

    // Needs loaded process data.
    explicit PageMaterial(NMachine* machine);
    // The page over a library of its own.
    explicit PageMaterial(NMaterialLibrary* library);
    ~PageMaterial() override;
    PageMaterial(const PageMaterial&) = delete;
    PageMaterial& operator=(const PageMaterial&) = delete;

    // Bindings the page holds for a material (0 once it was deleted).
    std::size_t BindingsOf(const NMaterial* material) const { return mBindings.Count(material); }

private:
    void CreatePage(NMaterialLibrary* library);
    void AddTabsForMaterial(NMaterial* material, UxDataTreeListItem* item, const std::string& root);
    void AddSettingsForTab(NMaterial* material, NCommonMaterialSettingsBlock* block, UxDataTreeTab* tab,
                           const std::string& root);

    NMachine* mMachine = nullptr;
    NPageBindings mBindings;
    int mRemovalHandle = 0;
};
