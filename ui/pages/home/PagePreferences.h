#pragma once
// The preferences menu ("preferences"): to the tool, material and process hub
// and to the cycle preferences. Built once; nothing comes back from the HMI.

#include "nutils/text/NWLanguage.h"

#include "Pages_types.h"

// Defines no text: both labels are fixed.
class PagePreferences_Language : public NUtils::NWLanguageDefinition {
public:
    PagePreferences_Language() : NWLanguageDefinition("Kv4", "PagePreferences") { LoadText(); }
    void DefineText() override {}
};

class PagePreferences : public UxPage, private NUtils::NWLanguage {
public:
    static constexpr const char* kPageId = "preferences";

    PagePreferences();
    ~PagePreferences() override = default;
    PagePreferences(const PagePreferences&) = delete;
    PagePreferences& operator=(const PagePreferences&) = delete;

private:
    void CreatePage();
};
