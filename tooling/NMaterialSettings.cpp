#include "tooling/NMaterialSettings.h"

#include "nutils/geometry/NAngle.h"

using namespace NUtils;

// ---------------------------------------------------------------- helpers

namespace NMaterialSettingsInit {

namespace {
void Decorate(NUIParam& ui, int unit, int precision, const char* label)
{
    if (unit)
        ui.SetUnit(unit);
    if (precision >= 0)
        ui.SetPrecision(static_cast<unsigned>(precision));
    ui.SetUILabel(label ? label : "");
}
} // namespace

void Real(NUIDoubleParam& param, const char* name, double value, double minimum, double maximum, int unit,
          int precision, const char* label)
{
    param.Init(value, minimum, maximum, name);
    Decorate(param, unit, precision, label);
}

void Int(NUIIntParam& param, const char* name, int value, int minimum, int maximum, int unit, int precision,
         const char* label)
{
    param.Init(value, minimum, maximum, name);
    Decorate(param, unit, precision, label);
}

void Angle(NUIAngleParam& param, const char* name, double degrees, double minDegrees, double maxDegrees, int unit,
           int precision, const char* label)
{
    param.InitAngle(NAngle(degrees, NAngle::DEGREES), NAngle(minDegrees, NAngle::DEGREES),
                    NAngle(maxDegrees, NAngle::DEGREES), name);
    Decorate(param, unit, precision, label);
}

void List(NUIListParam& param, const char* name, std::initializer_list<std::pair<int, std::string>> items,
          int selected, const char* label)
{
    param.SetName(name);
    for (const auto& [id, text] : items)
        param.AddItem(std::make_unique<NListItem>(text, "", id, true));
    param.GoToID(selected);
    param.SetDefaultValue(selected);
    param.SetUILabel(label ? label : "");
}

void CopyList(NUIListParam& to, const NUIListParam& from)
{
    to = from;
    to.SetDefaultValue(from.GetDefaultValue());
}

void InitResetButton(NUIButtonParam& button)
{
    button.Init(false, "ResetToDefault");
    button.SetUILabel("Reset");
    button.SetVisible(true);
    button.SetActionValue("RESET");
}

} // namespace NMaterialSettingsInit

using namespace NMaterialSettingsInit;

// ---------------------------------------------------------------- NMaterialSettings

NMaterialSettings::NMaterialSettings(const std::string& groupName) : mGroup(groupName, nullptr, 0) {}

NMaterialSettings::NMaterialSettings(const NMaterialSettings& other) : mGroup(other.mGroup.GetName(), nullptr, 0)
{
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
}

// ---------------------------------------------------------------- general

NMaterialGeneralSettings::NMaterialGeneralSettings() : NMaterialSettings("GeneralSettings")
{
    Real(toolRpm, "toolRpm", 5, 5, 20, NUIParam::UNIT_KRPM, -1, "K (RPM)");
    Real(takeOff, "takeOff", 0.01, 0, 10, NUIParam::UNIT_MM, 3, "TakeOff");
    Int(fragments, "fragments", 1, 1, 10, 0, -1, "Fragments");
    fragments.SetVisible(false);
    Add(toolRpm);
    Add(takeOff);
    Add(fragments);
}

NMaterialGeneralSettings::NMaterialGeneralSettings(const NMaterialGeneralSettings& other)
    : NMaterialGeneralSettings()
{
    SetGroupName(other.GetName());
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    *this = other;
}

NMaterialGeneralSettings& NMaterialGeneralSettings::operator=(const NMaterialGeneralSettings& other)
{
    if (this != &other) {
        toolRpm = other.toolRpm;
        takeOff = other.takeOff;
        fragments = other.fragments;
    }
    return *this;
}

// ---------------------------------------------------------------- spiral in

NMaterialSpiralInSettings::NMaterialSpiralInSettings() : NMaterialSettings("SpiralInSettings")
{
    Real(distance, "distance", 0, 0, 10, NUIParam::UNIT_MM, 3, "Distance");
    Real(speed, "speed", 0, 0, 15, NUIParam::UNIT_M_PER_MIN, 3, "Speed");
    Angle(angle, "angle", 0, 0, 3600, NUIParam::UNIT_DEGREE, 3, "Angle");
    Angle(contactAngle, "contactAngle", 0, 0, 360, NUIParam::UNIT_DEGREE, 3, "Contact Angle");
    Add(distance);
    Add(speed);
    Add(angle);
    Add(contactAngle);
}

NMaterialSpiralInSettings::NMaterialSpiralInSettings(const NMaterialSpiralInSettings& other)
    : NMaterialSpiralInSettings()
{
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    *this = other;
}

NMaterialSpiralInSettings& NMaterialSpiralInSettings::operator=(const NMaterialSpiralInSettings& other)
{
    if (this != &other) {
        distance = other.distance;
        speed = other.speed;
        angle = other.angle;
        contactAngle = other.contactAngle;
    }
    return *this;
}

// ---------------------------------------------------------------- spiral

void NMaterialSpiralSettings_Language::DefineText()
{
    SetText("STANDARD", "Standard");
    SetText("Z-DIRECTION", "Z-Direction");
    SetText("STEPPING", "Stepping");
    SetText("2_PHASE", "2 Phase");
    SetText("CARVING", "Carving");
}

NMaterialSpiralSettings::NMaterialSpiralSettings()
    : NMaterialSettings("SpiralSettings"), NWLanguage(NMaterialSpiralSettings_Language().GetClassID())
{
    Real(feed, "feed", 0.001, 0.001, 20, NUIParam::UNIT_MM, 3, "Feed");
    Real(speed, "speed", 0.1, 0.1, 15, NUIParam::UNIT_M_PER_MIN, 3, "Speed");
    // The default names an offered item, so that a reset selects "Standard" again.
    List(method, "method",
         {{METHOD_STANDARD, GetTranslatedText("STANDARD").Str()}, {METHOD_TWO_PHASE, GetTranslatedText("2_PHASE").Str()}},
         METHOD_STANDARD, "Spiral Method");
    Add(method);
    Add(feed);
    Add(speed);
}

NMaterialSpiralSettings::NMaterialSpiralSettings(const NMaterialSpiralSettings& other) : NMaterialSpiralSettings()
{
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    *this = other;
}

NMaterialSpiralSettings& NMaterialSpiralSettings::operator=(const NMaterialSpiralSettings& other)
{
    if (this != &other) {
        feed = other.feed;
        speed = other.speed;
        CopyList(method, other.method);
    }
    return *this;
}

// ---------------------------------------------------------------- spiral out

NMaterialSpiralOutSettings::NMaterialSpiralOutSettings() : NMaterialSettings("SpiralOutSettings")
{
    Real(distance, "distance", 0, 0, 10, NUIParam::UNIT_MM, 3, "Distance");
    Real(speed, "speed", 0, 0, 15, NUIParam::UNIT_M_PER_MIN, 3, "Speed");
    Angle(angle, "angle", 0, 0, 7200, NUIParam::UNIT_DEGREE, 3, "Angle");
    Add(distance);
    Add(speed);
    Add(angle);
}

NMaterialSpiralOutSettings::NMaterialSpiralOutSettings(const NMaterialSpiralOutSettings& other)
    : NMaterialSpiralOutSettings()
{
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    *this = other;
}

NMaterialSpiralOutSettings& NMaterialSpiralOutSettings::operator=(const NMaterialSpiralOutSettings& other)
{
    if (this != &other) {
        distance = other.distance;
        speed = other.speed;
        angle = other.angle;
    }
    return *this;
}

// ---------------------------------------------------------------- two-phase

NMaterialTwoPhaseSpiralSettings::NMaterialTwoPhaseSpiralSettings(bool withTakeOffZ)
    : NMaterialSettings("TwoPhaseSpiralSettings"), mWithTakeOffZ(withTakeOffZ)
{
    Real(skimCutTakeOffX, "skimCutTakeOffX", 0, 0, 20, NUIParam::UNIT_MM, 3, "Skim Cut Take Off X");
    Real(skimCutTakeOffZ, "skimCutTakeOffZ", 0, 0, 20, NUIParam::UNIT_MM, 3, "Skim Cut Take Off Z");
    Real(firstCutFeed, "firstCutFeed", 0.0001, 0.0001, 20, NUIParam::UNIT_MM, 3, "First Cut Feed");
    Real(firstCutSpeed, "firstCutSpeed", 0.1, 0.1, 15, NUIParam::UNIT_M_PER_MIN, 3, "First Cut Speed");
    Real(skimCutFeed, "skimCutFeed", 0.001, 0.001, 20, NUIParam::UNIT_MM, 3, "Skim Cut Feed");
    Real(skimCutSpeed, "skimCutSpeed", 0.1, 0.1, 15, NUIParam::UNIT_M_PER_MIN, 3, "Skim Cut Speed");
    Add(firstCutFeed);
    Add(firstCutSpeed);
    Add(skimCutTakeOffX);
    if (mWithTakeOffZ)
        Add(skimCutTakeOffZ);
    else
        skimCutTakeOffZ.SetValue(0);
    Add(skimCutFeed);
    Add(skimCutSpeed);
}

NMaterialTwoPhaseSpiralSettings::NMaterialTwoPhaseSpiralSettings(const NMaterialTwoPhaseSpiralSettings& other)
    : NMaterialTwoPhaseSpiralSettings(other.mWithTakeOffZ)
{
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    *this = other;
}

NMaterialTwoPhaseSpiralSettings& NMaterialTwoPhaseSpiralSettings::operator=(
    const NMaterialTwoPhaseSpiralSettings& other)
{
    if (this != &other) {
        skimCutTakeOffX = other.skimCutTakeOffX;
        skimCutTakeOffZ = other.skimCutTakeOffZ;
        firstCutFeed = other.firstCutFeed;
        firstCutSpeed = other.firstCutSpeed;
        skimCutFeed = other.skimCutFeed;
        skimCutSpeed = other.skimCutSpeed;
    }
    return *this;
}

// ---------------------------------------------------------------- spiral tool

NSpiralToolMaterialSettings::NSpiralToolMaterialSettings(bool withTakeOffZ, bool followsTakeOff)
    : NMaterialSettings("Spiral"),
      mFollowsTakeOff(followsTakeOff),
      mWithTakeOffZ(withTakeOffZ),
      mTwoPhase(withTakeOffZ)
{
    AddBlocks();
    if (mFollowsTakeOff)
        mGeneral.takeOff.AddObserver(this);
    mSpiral.method.AddObserver(this);
    InitResetButton(mResetButton);
    mResetButton.AddObserver(this);
    mObserving = true;
    UpdateObserver(nullptr, nullptr);
}

NSpiralToolMaterialSettings::NSpiralToolMaterialSettings(const NSpiralToolMaterialSettings& other)
    : NMaterialSettings(other),
      NObserver(),
      mFollowsTakeOff(other.mFollowsTakeOff),
      mWithTakeOffZ(other.mWithTakeOffZ),
      mGeneral(other.mGeneral),
      mSpiralIn(other.mSpiralIn),
      mSpiral(other.mSpiral),
      mSpiralOut(other.mSpiralOut),
      mTwoPhase(other.mTwoPhase)
{
    AddBlocks();
    InitResetButton(mResetButton);
}

NSpiralToolMaterialSettings::~NSpiralToolMaterialSettings()
{
    if (mObserving) {
        mGeneral.takeOff.RemoveObserver(this);
        mSpiral.method.RemoveObserver(this);
        mResetButton.RemoveObserver(this);
    }
}

void NSpiralToolMaterialSettings::AddBlocks()
{
    Add(*mGeneral.GetGroup());
    Add(*mSpiralIn.GetGroup());
    Add(*mSpiral.GetGroup());
    Add(*mSpiralOut.GetGroup());
    Add(*mTwoPhase.GetGroup());
}

void NSpiralToolMaterialSettings::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (!mObserving)
        return;
    if (source && source == static_cast<NObservable*>(static_cast<NParam*>(&mResetButton)) &&
        mResetButton.GetReceivedValue() == "RESET") {
        mResetButton.SetReceivedValue("");
        mGroup.ResetToDefault();
        // The resets of "takeOff" and "method" may not have moved anything.
        ApplyRules();
        return;
    }
    ApplyRules();
}

void NSpiralToolMaterialSettings::ApplyRules()
{
    const bool active = !mFollowsTakeOff || mGeneral.takeOff.GetValue() != 0.0;
    mGeneral.toolRpm.SetVisible(active);
    mSpiralIn.MaterialSettingsGroupVisible.SetValue(active);
    mSpiral.MaterialSettingsGroupVisible.SetValue(active);
    const bool twoPhase = mSpiral.method.GetId() == NMaterialSpiralSettings::METHOD_TWO_PHASE;
    mSpiral.feed.SetVisible(active && !twoPhase);
    mSpiral.speed.SetVisible(active && !twoPhase);
    mSpiralOut.MaterialSettingsGroupVisible.SetValue(active);
    mTwoPhase.MaterialSettingsGroupVisible.SetValue(active && twoPhase);
}
