/*
 * Handles the position setting of a bevel or shelf, with a modifier and a curve whose use depends
 * on the chosen type. The group name decides which types are offered and how an empty modifier is
 * treated. The object observes its own Type: a change saves the modifier of the type being left,
 * loads range, value and unit for the new one, then shows or hides the fields. Millimetre and
 * percent modifiers are remembered separately, so switching between the two kinds does not mix
 * them.
 */
#include "job/lens/NBevel.h"

#include "job/outline/NJobTypes.h"

#include <cstdio>

namespace NJob {

// The plain words double as lookup keys for the list items in InitializeBevel, so the left-hand
// strings must stay as they are there; only the right-hand text is shown.
void NBevel_Language::DefineText()
{
    SetText("ERR_TYPE_INVALID", "The bevel type is invalid.");
    SetText("ERR_MODIFIER_INVALID", "The bevel modifier is invalid.");
    SetText("ERR_CURVE_INVALID", "The bevel curve is invalid.");
    SetText("Automatic", "Automatic");
    SetText("Back", "Back");
    SetText("Center", "Center");
    SetText("Base", "Base");
    SetText("Base %", "Base %");
    SetText("Fixed", "Fixed");
    SetText("Percent", "Percent");
    SetText("Bevel", "Bevel");
    SetText("ERR_INVALID_SHELF_WIDTH", "The shelf width is invalid");
    SetText("Front", "Front");
}

NBevel::NBevel(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NBevel_Language().GetClassID()), mGroup(name), EdgeAngle("EdgeAngle", &mGroup)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

// The observer base starts fresh instead of being copied, and Initialize registers the new object
// with its own Type. The copy is not added to any parent group.
NBevel::NBevel(const NBevel& other)
    : NObserver(), NWLanguage(other), mGroup(other.mGroup.GetName()), EdgeAngle("EdgeAngle", &mGroup)
{
    Initialize();
    *this = other;
}

// Type must not call back into an object that is being destroyed.
NBevel::~NBevel() { Type.RemoveObserver(this); }

// A case-sensitive substring test on the group name. Renaming a group can therefore change the
// behaviour of the object.
bool NBevel::NameHolds(const char* text) const { return mGroup.GetName().find(text) != std::string::npos; }

bool NBevel::IsShelf() const { return NameHolds("Shelf"); }

void NBevel::AddListItemIfNeeded(bool add, std::unique_ptr<NUtils::NListItem> item)
{
    if (add)
        Type.AddItem(std::move(item));
    // otherwise the item is deleted here
}

void NBevel::InitializeBevel()
{
    Type.SetName("Type");
    Type.SetUILabel("Position");
    // Filled once only. Any name gets "?", Base and Fixed; a name with "Bevel" adds the automatic,
    // back, center, percent and front kinds, and one with "Shelf" adds Bevel. A group named
    // "Shelf" thus offers four items.
    if (Type.GetItemCount() == 0) {
        const bool bevel = NameHolds("Bevel");
        const bool shelf = NameHolds("Shelf");
        // The label is translated but the id is fixed, so code selects and compares by id whatever
        // the language.
        auto item = [this](const char* key, int id) {
            return std::make_unique<NUtils::NListItem>(GetTranslatedText(key).GetUTF8(), "", id, true);
        };
        AddListItemIfNeeded(true, std::make_unique<NUtils::NListItem>("?", "", BEVEL_NONE, false));
        AddListItemIfNeeded(bevel, item("Automatic", BEVEL_AUTOMATIC));
        AddListItemIfNeeded(bevel, item("Back", BEVEL_BACK));
        AddListItemIfNeeded(bevel, item("Center", BEVEL_CENTER));
        AddListItemIfNeeded(true, item("Base", BEVEL_BASE));
        AddListItemIfNeeded(bevel, item("Base %", BEVEL_BASE_PERCENT));
        AddListItemIfNeeded(true, item("Fixed", BEVEL_FIXED));
        AddListItemIfNeeded(bevel, item("Percent", BEVEL_PERCENT));
        AddListItemIfNeeded(shelf, item("Bevel", BEVEL_BEVEL));
        AddListItemIfNeeded(bevel, item("Front", BEVEL_FRONT));
    }
    Type.GoToID(NameHolds("Bevel") ? BEVEL_AUTOMATIC : BEVEL_FIXED, NUtils::NListParam::CURRENT_MOVED);
}

void NBevel::Initialize()
{
    InitializeBevel();
    Modifier.Init(0.0, -100.0, 100.0, "Modifier");
    Modifier.SetUnit(NUtils::NUIParam::UNIT_MM);
    Modifier.SetPrecision(2);
    Modifier.SetUILabel("Modifier");
    Modifier.SetVisible(false);
    Curve.Init(0.0, 0.0, 14.0, "Curve");
    Curve.SetUnit(NUtils::NUIParam::UNIT_DIOPTER);
    Curve.SetPrecision(2);
    Curve.SetUILabel("Dpt");
    Curve.SetVisible(false);
    mLastType = 0;
    mSavedFixedModifier = kJobUnsetValue;
    // This value marks that nothing has been remembered yet; 0.0 could not, because it is a valid
    // modifier.
    mSavedPercentModifier = kJobUnsetValue;
    mDefaultFixedModifier = 0.0;
    mDefaultPercentModifier = 0.0;
    mGroup.AddParam(&Type);
    mGroup.AddParam(&Modifier);
    mGroup.AddParam(&Curve);
    // Registered only after InitializeBevel has selected the first type, so that selection does
    // not run UpdateObserver on fields that are not set up yet.
    Type.AddObserver(this);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Type, 4, "ERR_TYPE_INVALID");
    mCheckList.AddCheck(&Modifier, 4, "ERR_MODIFIER_INVALID");
    mCheckList.AddCheck(&Curve, 4, "ERR_CURVE_INVALID");
}

NBevel& NBevel::operator=(const NBevel& other)
{
    if (this == &other)
        return *this;
    std::printf("NBevel copy Type List \n");
    // Type goes first: if assigning it triggers UpdateObserver, that may rewrite the modifier, and
    // the assignments below then put the source's values in place.
    Type = other.Type;
    Modifier = other.Modifier;
    Curve = other.Curve;
    EdgeAngle = other.EdgeAngle;
    mDefaultFixedModifier = other.mDefaultFixedModifier;
    mDefaultPercentModifier = other.mDefaultPercentModifier;
    return *this;
}

void NBevel::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    EdgeAngle.CheckIsJobValid(mask);
}

void NBevel::Clear()
{
    // Changing the type can run UpdateObserver, which saves the modifier and sets mLastType. The
    // resets therefore come after it.
    Type.GoToID(IsShelf() ? BEVEL_FIXED : BEVEL_AUTOMATIC, NUtils::NListParam::CURRENT_MOVED);
    mLastType = 0;
    Modifier.SetValue(0.0);
    Curve.SetValue(0.0);
    mSavedFixedModifier = kJobUnsetValue;
    mSavedPercentModifier = kJobUnsetValue;
}

// Stores the modifier under the type being left, which is why it looks at mLastType and not at
// Type. Leaving Percent with 40 stores 40 as the percent value. When the modifier is empty, a
// shelf keeps what it remembered before, while others fall back to the default.
void NBevel::SaveModifier()
{
    switch (mLastType) {
    case BEVEL_BASE_PERCENT:
    case BEVEL_PERCENT:
        if (!Modifier.IsEmpty())
            mSavedPercentModifier = Modifier.GetValue();
        else if (!IsShelf())
            mSavedPercentModifier = mDefaultPercentModifier;
        break;
    case BEVEL_BACK:
    case BEVEL_BASE:
    case BEVEL_FIXED:
    case BEVEL_BEVEL:
    case BEVEL_FRONT:
        if (!Modifier.IsEmpty())
            mSavedFixedModifier = Modifier.GetValue();
        else if (!IsShelf())
            mSavedFixedModifier = mDefaultFixedModifier;
        break;
    default:
        break;
    }
}

// Loads range and value for the new type. A remembered value wins over the default, and a default
// of 0.0 counts as none and leaves the modifier alone. Types without a case here, such as
// Automatic and Center, keep the current range and value.
void NBevel::SetModifiersRangeAndDefault()
{
    double minimum;
    double maximum;
    double saved;
    double fallback;
    switch (Type.GetId()) {
    case BEVEL_BASE_PERCENT:
    case BEVEL_PERCENT:
        minimum = 0.0;
        maximum = 100.0;
        saved = mSavedPercentModifier;
        fallback = mDefaultPercentModifier;
        break;
    case BEVEL_BACK:
    case BEVEL_BASE:
    case BEVEL_FIXED:
    case BEVEL_FRONT:
        minimum = -30.0;
        maximum = 30.0;
        saved = mSavedFixedModifier;
        fallback = mDefaultFixedModifier;
        break;
    default:
        return;
    }
    // Read before SetRange, so that a shelf field the user left empty can be emptied again
    // afterwards.
    const bool wasEmpty = Modifier.IsEmpty();
    Modifier.SetRange(minimum, maximum);
    if (wasEmpty && IsShelf())
        Modifier.Clear();
    if (saved != kJobUnsetValue)
        Modifier.SetValue(saved);
    else if (fallback != 0.0)
        Modifier.SetValue(fallback);
}

void NBevel::SetUnits()
{
    const int type = Type.GetId();
    Modifier.SetUnit(type == BEVEL_PERCENT || type == BEVEL_BASE_PERCENT ? NUtils::NUIParam::UNIT_PERCENT
                                                                          : NUtils::NUIParam::UNIT_MM);
}

// Does nothing unless the given type is the current one, which lets UpdateFieldVisibility list its
// rules as a plain table.
void NBevel::SetCurveVisible(int type, bool visible)
{
    if (type != Type.GetId())
        return;
    Curve.SetVisible(visible);
    Curve.SetValueRequired(visible);
    if (visible) {
        if (Curve.IsEmpty())
            Curve.SetEmpty(true);
    } else {
        // A hidden curve is not required, so it must not stay marked invalid where the user cannot
        // see it.
        Curve.SetValid(true);
    }
    Curve.SetChanged(true, this);
    Curve.NotifyObservers();
}

void NBevel::SetModifierVisible(int type, bool visible)
{
    if (type == Type.GetId())
        Modifier.SetVisible(visible);
}

// Each curve row names a different type, so at most one of them takes effect. With Base selected,
// the rows for Base show both curve and modifier; with Automatic, both are hidden.
void NBevel::UpdateFieldVisibility()
{
    SetCurveVisible(BEVEL_AUTOMATIC, false);
    SetCurveVisible(BEVEL_CENTER, false);
    SetCurveVisible(BEVEL_BACK, false);
    SetCurveVisible(BEVEL_FIXED, false);
    SetCurveVisible(BEVEL_PERCENT, false);
    SetCurveVisible(BEVEL_BASE, true);
    SetCurveVisible(BEVEL_BASE_PERCENT, true);
    SetCurveVisible(BEVEL_BEVEL, false);
    SetCurveVisible(BEVEL_FRONT, false);
    SetModifierVisible(BEVEL_AUTOMATIC, false);
    SetModifierVisible(BEVEL_CENTER, false);
    SetModifierVisible(BEVEL_BACK, true);
    SetModifierVisible(BEVEL_FIXED, true);
    SetModifierVisible(BEVEL_PERCENT, true);
    SetModifierVisible(BEVEL_BASE, true);
    SetModifierVisible(BEVEL_BASE_PERCENT, true);
    SetModifierVisible(BEVEL_FRONT, true);
}

// Example: Base with modifier 2.5 is switched to Percent with a default of 50. The 2.5 is saved,
// the range becomes 0 to 100 and the modifier 50. Switching on to Fixed saves 50 and brings back
// 2.5, because Base and Fixed share one remembered value.
void NBevel::UpdateObserver(NUtils::NObservable* source, void*)
{
    if (source != &Type)
        return;
    const int type = Type.GetId();
    // Returns before mLastType changes, so the last real type is still known when the next one is
    // picked.
    if (type == BEVEL_NONE)
        return;
    if (!IsShelf()) {
        if (type == BEVEL_AUTOMATIC || type == BEVEL_CENTER) {
            // These two types take no modifier, so an empty or invalid one must not block the job.
            Modifier.SetValueRequired(false);
            Modifier.SetValid(true);
            Curve.SetValueRequired(false);
            Modifier.SetValueChanged(true);
            Modifier.NotifyObservers();
            Curve.SetValueChanged(true);
            Curve.NotifyObservers();
        } else {
            Modifier.SetValueRequired(true);
        }
    }
    // The order matters: the old value has to be saved before the new range and value overwrite
    // it.
    SaveModifier();
    SetModifiersRangeAndDefault();
    SetUnits();
    Modifier.SetChanged(true, this);
    Modifier.NotifyObservers();
    // Set only after SaveModifier has used the previous type; set earlier, the old value would be
    // filed under the new type.
    mLastType = type;
    UpdateFieldVisibility();
}

} // namespace NJob
