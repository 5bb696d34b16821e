#pragma once
// The hub of the tool, material and process pages ("toolmaterialprocess"): a
// menu of five page changes, built once.

#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

class PageToolMaterialProcess_Language : public NUtils::NWLanguageDefinition {
public:
    PageToolMaterialProcess_Language() : NWLanguageDefinition("Kv4", "PageToolMaterialProcess") { LoadText(); }
    void DefineText() override;
};

class PageToolMaterialProcess : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "toolmaterialprocess";

    PageToolMaterialProcess();
    ~PageToolMaterialProcess() override = default;
    PageToolMaterialProcess(const PageToolMaterialProcess&) = delete;
    PageToolMaterialProcess& operator=(const PageToolMaterialProcess&) = delete;

private:
    void CreatePage();
};
