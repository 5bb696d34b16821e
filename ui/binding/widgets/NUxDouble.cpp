#include "ui/binding/widgets/NUxDouble.h"

#include "ui/binding/widgets/NUxAccess.h"

#include <cstdint>

using namespace NUtils;
using NUxBinding::Make;

void NUxDouble::Initialize(const std::string& base)
{
    if (mParam == nullptr)
        return;
    if (mParam->GetType() == NParam::UI_DOUBLE_PARAM) {
        const NUIParam* ui = Decoration();
        __set_label(Make<UxString>(NUxBinding::LabelOrName(ui->GetUILabel(), mParam->GetName()), base + "UILabel"));
        __set_currentValue(Make<UxDouble>(mParam->GetValue(), base + "Value"));
        WatchValue(base + "Value");
        readonly.__set_value(false);
        __set_disable(Make<UxBool>(NUxAccess::IsDisabled(ui, false), base + "Disable"));
        __set_defaultValue(Make<UxDouble>(mParam->GetDefaultValue(), base + "DefaultValue"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
        __set_minValue(Make<UxDouble>(mParam->GetMin(), base + "MinValue"));
        __set_maxValue(Make<UxDouble>(mParam->GetMax(), base + "MaxValue"));
        __set_unit(Make<UxString>(ui->GetDisplayUnit(), base + "Unit"));
        __set_defaultPosEntry(Make<UxBool>(ui->GetFormatOptions() != 1, base + "DefaultPosEntry"));
        __set_numDigits(static_cast<int8_t>(ui->GetPrecision() & 0xFFu));
        FollowUserLevel(ui);
    } else if (mParam->GetType() == NParam::DOUBLE_PARAM) {
        __set_currentValue(Make<UxDouble>(mParam->GetValue(), base + "Value"));
        WatchValue(base + "Value");
        __set_defaultValue(Make<UxDouble>(mParam->GetDefaultValue(), base + "DefaultValue"));
        __set_minValue(Make<UxDouble>(mParam->GetMin(), base + "MinValue"));
        __set_maxValue(Make<UxDouble>(mParam->GetMax(), base + "MaxValue"));
        __set_numDigits(6);
    }
}

void NUxDouble::Refresh()
{
    if (mParam->GetType() == NParam::UI_DOUBLE_PARAM) {
        const NUIParam* ui = Decoration();
        CreateUpdateIfNeeded(&label, NUxBinding::LabelOrName(ui->GetUILabel(), mParam->GetName()));
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
        CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(ui, true));
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultValue());
        CreateUpdateIfNeeded(&minValue, mParam->GetMin());
        CreateUpdateIfNeeded(&maxValue, mParam->GetMax());
        CreateUpdateIfNeeded(&unit, ui->GetDisplayUnit());
        CreateUpdateIfNeeded(&visible, ui->IsVisible());
        CreateUpdateIfNeeded(&defaultPosEntry, ui->GetFormatOptions() != 1);
    } else if (mParam->GetType() == NParam::DOUBLE_PARAM) {
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultValue());
        CreateUpdateIfNeeded(&minValue, mParam->GetMin());
        CreateUpdateIfNeeded(&maxValue, mParam->GetMax());
    }
}
