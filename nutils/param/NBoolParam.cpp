/*
 * Stores a boolean with its default, tells observers about changes and keeps a linked partner in
 * step. Setters run through SetValue, which stores and notifies in SetThisValue and then updates
 * the link. Updates coming from the partner use SetThisValue alone, so they are not pushed back.
 */
#include "nutils/param/NBoolParam.h"

namespace NUtils {

NBoolParam::NBoolParam(bool value) : NParam(BOOL_PARAM, true), mValue(value), mDefault(value)
{
    // IsValid() looks at mEmpty alone, so a new parameter counts as valid at once.
    mEmpty = false;
    mValid = true;
}

NBoolParam::NBoolParam(const NBoolParam& other) : NBoolParam(false) { *this = other; }

// The target keeps its own name and default.
NBoolParam& NBoolParam::operator=(const NBoolParam& other)
{
    mValue = other.mValue.load();
    mValid = other.mValid.load();
    mValueChanged = true;
    SetChanged(true, nullptr);
    NotifyObservers();
    UpdateLinkedValue();
    return *this;
}

NBoolParam& NBoolParam::operator=(bool value)
{
    SetValue(value, false, nullptr, true, true);
    return *this;
}

bool NBoolParam::IsTrueText(const std::string& text)
{
    return text == "1" || text == "true" || text == "yes" || text == "oui" || text == "ja";
}

void NBoolParam::SetValueAsString(const std::string& text, bool, void*, bool)
{
    SetValue(IsTrueText(text), false, nullptr, true, true);
}

// Text that is not in the list of true words means false; there is no error for unknown words.
void NBoolParam::SetDefaultValueAsString(const std::string& text) { mDefault = IsTrueText(text); }

void NBoolParam::ResetToDefault() { SetValue(mDefault, false, nullptr, true, true); }

void NBoolParam::SetThisValue(bool value, bool, void* updater, bool notify)
{
    bool old = mValue;
    mValue = value;
    mEmpty = false;
    mValueChanged = true;
    // Setting the same value again still sets mValueChanged, but observers hear nothing.
    if (old != value) {
        SetChanged(true, updater);
        if (notify)
            NotifyObservers(this, nullptr);
    }
}

void NBoolParam::SetValue(bool value, bool flag, void* updater, bool notify, bool link)
{
    SetThisValue(value, flag, updater, notify);
    if (link)
        UpdateLinkedValue();
}

void NBoolParam::Init(bool value, const std::string& name)
{
    SetValue(value, true, nullptr, true, true);
    mName = name;
}

void NBoolParam::UpdateFromLink()
{
    auto* partner = dynamic_cast<NBoolParam*>(mLinkPartner);
    if (!mLinkEnabled || !partner)
        return;
    SetThisValue(partner->mValue, false, nullptr, true);
    mDefault = partner->mDefault;
}

void NBoolParam::AutoEnableLink()
{
    // The link is switched on only when both sides already agree, and off otherwise.
    if (auto* partner = dynamic_cast<NBoolParam*>(mLinkPartner))
        EnableLink(mValue == partner->mValue, true);
}

void NBoolParam::WriteObject(std::shared_ptr<NOutputStream> out)
{
    // ReadObject takes the fields in this same order, so the two must change together.
    NParam::WriteObject(out);
    out->WriteBinaryBool(mValue);
    out->WriteBinaryBool(mDefault);
}

void NBoolParam::ReadObject(std::shared_ptr<NInputStream> in)
{
    NParam::ReadObject(in);
    // Written straight to the fields, so reading the value does not go through SetThisValue and
    // its notification.
    mValue = in->ReadBinaryBool();
    mDefault = in->ReadBinaryBool();
}

} // namespace NUtils
