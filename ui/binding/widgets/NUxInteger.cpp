#include "ui/binding/widgets/NUxInteger.h"

#include "ui/binding/widgets/NUxAccess.h"

using namespace NUtils;
using NUxBinding::Make;

void NUxInteger::Initialize(const std::string& base)
{
    if (mParam == nullptr)
        return;
    if (mParam->GetType() == NParam::UI_INT_PARAM) {
        const NUIParam* ui = Decoration();
        __set_label(Make<UxString>(ui->GetUILabel(), base + "UILabel"));
        __set_currentValue(Make<UxInteger>(mParam->GetValue(), base + "Value"));
        WatchValue(base + "Value");
        readonly.__set_value(false);
        __set_disable(Make<UxBool>(NUxAccess::IsDisabled(ui, false), base + "Disable"));
        __set_defaultValue(Make<UxInteger>(mParam->GetDefaultValue(), base + "DefaultValue"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
        __set_minValue(Make<UxInteger>(mParam->GetMinRange(), base + "MinValue"));
        __set_maxValue(Make<UxInteger>(mParam->GetMaxRange(), base + "MaxValue"));
        __set_unit(Make<UxString>(ui->GetDisplayUnit(), base + "Unit"));
        __set_defaultPosEntry(Make<UxBool>(ui->GetFormatOptions() != 1, base + "DefaultPosEntry"));
        FollowUserLevel(ui);
    } else if (mParam->GetType() == NParam::INT_PARAM) {
        __set_currentValue(Make<UxInteger>(mParam->GetValue(), base + "Value"));
        WatchValue(base + "Value");
        __set_defaultValue(Make<UxInteger>(mParam->GetDefaultValue(), base + "DefaultValue"));
        __set_minValue(Make<UxInteger>(mParam->GetMinRange(), base + "MinValue"));
        __set_maxValue(Make<UxInteger>(mParam->GetMaxRange(), base + "MaxValue"));
    }
}

void NUxInteger::Refresh()
{
    if (mParam->GetType() == NParam::UI_INT_PARAM) {
        const NUIParam* ui = Decoration();
        CreateUpdateIfNeeded(&label, ui->GetUILabel());
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
        CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(ui, true));
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultValue());
        CreateUpdateIfNeeded(&minValue, mParam->GetMinRange());
        CreateUpdateIfNeeded(&maxValue, mParam->GetMaxRange());
        CreateUpdateIfNeeded(&unit, ui->GetDisplayUnit());
        CreateUpdateIfNeeded(&visible, ui->IsVisible());
        CreateUpdateIfNeeded(&defaultPosEntry, ui->GetFormatOptions() != 1);
    } else if (mParam->GetType() == NParam::INT_PARAM) {
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultValue());
        CreateUpdateIfNeeded(&minValue, mParam->GetMinRange());
        CreateUpdateIfNeeded(&maxValue, mParam->GetMaxRange());
    }
}
