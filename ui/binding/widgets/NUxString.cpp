#include "ui/binding/widgets/NUxString.h"

#include "ui/binding/widgets/NUxAccess.h"

using namespace NUtils;
using NUxBinding::Make;

std::string NUxString::Shown() const
{
    return mWriteOnly ? std::string() : mParam->GetValue();
}

void NUxString::Initialize(const std::string& base)
{
    if (mParam == nullptr)
        return;
    if (mParam->GetType() == NParam::UI_STRING_PARAM) {
        const NUIParam* ui = Decoration();
        __set_label(Make<UxString>(ui->GetUILabel(), base + "UILabel"));
        __set_currentValue(Make<UxString>(Shown(), base + "Value"));
        WatchValue(base + "Value");
        readonly.__set_value(false);
        __set_disable(Make<UxBool>(NUxAccess::IsDisabled(ui, false), base + "Disable"));
        __set_defaultValue(Make<UxString>(mWriteOnly ? std::string() : mParam->GetDefaultValue(), base + "DefaultValue"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
        FollowUserLevel(ui);
    } else if (mParam->GetType() == NParam::STRING_PARAM) {
        label.__set_value("");
        __set_currentValue(Make<UxString>(Shown(), base + "Value"));
        WatchValue(base + "Value");
        __set_defaultValue(Make<UxString>(mWriteOnly ? std::string() : mParam->GetDefaultValue(), base + "DefaultValue"));
    }
}

void NUxString::Refresh()
{
    const bool ui = mParam->GetType() == NParam::UI_STRING_PARAM;
    if (!ui && mParam->GetType() != NParam::STRING_PARAM)
        return;
    const NUIParam* decoration = Decoration();
    if (ui)
        CreateUpdateIfNeeded(&label, decoration->GetUILabel());
    if (mWriteOnly) {
        // The field stays empty; an emptied parameter clears the HMI's field.
        if (mParam->GetValue().empty())
            Republish(currentValue);
    } else {
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
    }
    if (ui)
        CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(decoration, true));
    CreateUpdateIfNeeded(&defaultValue, mWriteOnly ? std::string() : mParam->GetDefaultValue());
    if (ui)
        CreateUpdateIfNeeded(&visible, decoration->IsVisible());
}
