/*
 * Sets up the display preferences, taking one parameter, the language list, from outside and
 * owning the others. The constructor labels the parameters and adds them to the group;
 * AddToSetupSystem then binds whatever the group holds at that moment, notes each bound parameter
 * and loads the file. The destructor uses those notes to withdraw them.
 */
#include "machine/prefs/NUIPreferences.h"

#include "nutils/setup/NSetupSystem.h"

#include <stdexcept>

using NUtils::NListItem;

void NUIPreferences_Language::DefineText()
{
    SetText("EYE_TOGGLE", "Eye Toggle");
    SetText("DEFAULT_DRILL_REF", "Default Drill Reference");
    SetText("CENTER", "Center");
    SetText("EDGE", "Edge");
    SetText("BOX", "Box");
    SetText("UI_LANGUAGE", "UI Language");
    SetText("NUMERICAL_KEYPAD", "Numerical Keypad");
    SetText("PAUSE_ENABLED", "Enable Pause Mode");
    SetText("LINK_EYE", "Link Job Eyes");
    SetText("WARN_HALF", "Warn Half Eye Jobs");
    SetText("BIRD_VIEW_TIMEOUT", "Screen Idle Timeout");
    SetText("BANKER_INPUT", "Banker Input");
}

namespace {
// Runs inside the initializer list, so a null list is refused before the constructor body calls
// SetUILabel through it.
NUtils::NUIListParam* Required(NUtils::NUIListParam* list)
{
    if (!list)
        throw std::invalid_argument("NUIPreferences needs the language module's list");
    return list;
}
} // namespace

NUIPreferences::NUIPreferences(NUtils::NUIListParam* languageList, NUtils::NParamGroup* parent)
    : NParamGroup("root", parent), NWLanguage(NUIPreferences_Language().GetClassID()),
      UILanguage(Required(languageList))
{
    SetDescription("UIPreferences");
    auto label = [this](const char* key) { return GetTranslatedText(key).Str(); };

    EyeToggle.Init(false, "EyeToggle");
    EyeToggle.SetUILabel(label("EYE_TOGGLE"));

    DefaultDrillRef.SetName("DefaultDrillRef");
    DefaultDrillRef.SetUILabel(label("DEFAULT_DRILL_REF"));
    // The ids do not follow the order of the items: Edge comes second with id 3 and Box third with
    // id 2. An id is therefore not a position in the list.
    DefaultDrillRef.AddItem(std::make_unique<NListItem>(label("CENTER"), "", 1, true, nullptr));
    DefaultDrillRef.AddItem(std::make_unique<NListItem>(label("EDGE"), "", 3, true, nullptr));
    DefaultDrillRef.AddItem(std::make_unique<NListItem>(label("BOX"), "", 2, true, nullptr));

    NumericalKeyPad.Init(true, "NumericalKeyPad");
    NumericalKeyPad.SetUILabel(label("NUMERICAL_KEYPAD"));

    UILanguage->SetUILabel(label("UI_LANGUAGE"));

    PauseEnabled.Init(false, "PauseEnabled");
    PauseEnabled.SetUILabel(label("PAUSE_ENABLED"));
    LinkEyes.Init(true, "LinkEyes");
    LinkEyes.SetUILabel(label("LINK_EYE"));
    WarnHalfEyes.Init(false, "WarnHalfEyes");
    WarnHalfEyes.SetUILabel(label("WARN_HALF"));
    BirdViewTimeout.Init(5, -1, 30, "BirdViewTimeout");
    BirdViewTimeout.SetUILabel(label("BIRD_VIEW_TIMEOUT"));
    BankerInput.Init(false, "BankerInput");
    BankerInput.SetUILabel(label("BANKER_INPUT"));

    Add(PauseEnabled);
    Add(UILanguage);
    Add(EyeToggle);
    Add(DefaultDrillRef);
    Add(NumericalKeyPad);
    Add(LinkEyes);
    Add(WarnHalfEyes);
    Add(BirdViewTimeout);
    Add(BankerInput);
}

NUIPreferences::~NUIPreferences()
{
    NSetupSystem::RemoveParamGroup(SETUP_FILE);
    // mBound repeats exactly what was bound, even if the group has gained parameters since.
    for (NUtils::NParam* param : mBound)
        NSetupSystem::Remove(SETUP_ADDRESS, param);
}

void NUIPreferences::AddToSetupSystem()
{
    // Parameters added to the group after this loop has run are neither bound nor loaded by it.
    for (unsigned i = 0; i < GetNumberOfParam(); ++i) {
        NUtils::NParam* param = GetParam(i);
        NSetupSystem::Add(SETUP_ADDRESS, param);
        mBound.push_back(param);
    }
    NSetupSystem::Load(SETUP_ADDRESS);
}
