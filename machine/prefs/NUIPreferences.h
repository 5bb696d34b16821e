#pragma once
// The operator's display preferences for the HMI pages, kept in
// uipreferences.xml: pause mode, interface language (the language module's
// list, shared), eye toggle, default drill reference, numerical keypad,
// linked job eyes, half-eye warning, screen idle timeout and banker input.

#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

class NUIPreferences_Language : public NUtils::NWLanguageDefinition {
public:
    NUIPreferences_Language() : NWLanguageDefinition("Kv4", "NUIPreferences") { LoadText(); }
    void DefineText() override;
};

class NUIPreferences : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* SETUP_FILE = "uipreferences.xml";
    static constexpr const char* SETUP_ADDRESS = "uipreferences.xml:/";

    // The language list belongs to the language module and must be given.
    NUIPreferences(NUtils::NUIListParam* languageList, NUtils::NParamGroup* parent);
    // Forgets uipreferences.xml.
    ~NUIPreferences() override;
    NUIPreferences(const NUIPreferences&) = delete;
    NUIPreferences& operator=(const NUIPreferences&) = delete;

    // Binds every parameter of the group, in group order, to uipreferences.xml
    // and loads the file. Called once the application has added its own.
    void AddToSetupSystem();

    NUtils::NUIBoolParam EyeToggle;
    NUtils::NUIListParam DefaultDrillRef;
    NUtils::NUIBoolParam NumericalKeyPad;
    NUtils::NUIListParam* UILanguage;
    NUtils::NUIBoolParam PauseEnabled;
    NUtils::NUIBoolParam LinkEyes;
    NUtils::NUIBoolParam WarnHalfEyes;
    NUtils::NUIIntParam BirdViewTimeout;
    NUtils::NUIBoolParam BankerInput;

private:
    std::vector<NUtils::NParam*> mBound;
};
