#pragma once
// The service menu ("maintenance"): nine buttons, each switching the HMI to
// one service page. Built once; nothing comes back from the HMI.

#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

class PageMaintenance_Language : public NUtils::NWLanguageDefinition {
public:
    PageMaintenance_Language() : NWLanguageDefinition("Kv4", "PageMaintenance") { LoadText(); }
    void DefineText() override;
};

class PageMaintenance : public UxPage, private NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "maintenance";

    PageMaintenance();
    ~PageMaintenance() override = default;
    PageMaintenance(const PageMaintenance&) = delete;
    PageMaintenance& operator=(const PageMaintenance&) = delete;

private:
    void CreatePage();
};
