#pragma once
// The texts of the probe (class "NProbe") and of its tips (class "NProbeTip").

#include "nutils/text/NWLanguage.h"

class NProbe_Language : public NUtils::NWLanguageDefinition {
public:
    NProbe_Language() : NWLanguageDefinition("Kv4", "NProbe") { LoadText(); }
    void DefineText() override;
};

class NProbeTip_Language : public NUtils::NWLanguageDefinition {
public:
    NProbeTip_Language() : NWLanguageDefinition("Kv4", "NProbeTip") { LoadText(); }
    void DefineText() override;
};
