/*
 * Fills a degrees entry from an angle parameter and keeps it current. Initialize builds the fields
 * with their addresses and registers the value address for writes; Refresh compares those fields
 * with the parameter again and sends the ones that differ. Both branch on the parameter type, as a
 * plain angle has no decoration to supply label, unit, visibility or access.
 */
#include "ui/binding/widgets/NUxAngle.h"

#include "ui/binding/widgets/NUxAccess.h"

#include <cstdint>

using namespace NUtils;
using NUxBinding::Make;

void NUxAngle::Initialize(const std::string& base)
{
    // With no parameter bound the record stays empty and no address is registered.
    if (mParam == nullptr)
        return;
    if (mParam->GetType() == NParam::UI_ANGLE_PARAM) {
        const NUIParam* ui = Decoration();
        __set_label(Make<UxString>(NUxBinding::LabelOrName(ui->GetUILabel(), mParam->GetName()), base + "UILabel"));
        __set_currentValue(Make<UxDouble>(mParam->GetDegrees(), base + "Value"));
        WatchValue(base + "Value");
        readonly.__set_value(false);
        // The user level is left out here and counted in Refresh, so a level that is too low shows
        // only from there on.
        __set_disable(Make<UxBool>(NUxAccess::IsDisabled(ui, false), base + "Disable"));
        __set_defaultValue(Make<UxDouble>(mParam->GetDefaultAngle().GetDegrees(), base + "DefaultValue"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
        __set_minValue(Make<UxDouble>(mParam->GetMinAngle().GetDegrees(), base + "MinValue"));
        __set_maxValue(Make<UxDouble>(mParam->GetMaxAngle().GetDegrees(), base + "MaxValue"));
        __set_unit(Make<UxString>(ui->GetDisplayUnit(), base + "Unit"));
        // Only the low eight bits of the precision are kept: 3 stays 3, and 259 would become 3 as
        // well.
        __set_numDigits(static_cast<int8_t>(ui->GetPrecision() & 0xFFu));
        FollowUserLevel(ui);
    } else if (mParam->GetType() == NParam::ANGLE_PARAM) {
        __set_currentValue(Make<UxDouble>(mParam->GetDegrees(), base + "Value"));
        WatchValue(base + "Value");
        __set_defaultValue(Make<UxDouble>(mParam->GetDefaultAngle().GetDegrees(), base + "DefaultValue"));
        __set_minValue(Make<UxDouble>(mParam->GetMinAngle().GetDegrees(), base + "MinValue"));
        __set_maxValue(Make<UxDouble>(mParam->GetMaxAngle().GetDegrees(), base + "MaxValue"));
        // No decoration gives a precision here, so it is fixed.
        __set_numDigits(6);
    }
}

// Needs a bound parameter and the branch Initialize took, since the addresses the updates go to
// were set there.
void NUxAngle::Refresh()
{
    if (mParam->GetType() == NParam::UI_ANGLE_PARAM) {
        const NUIParam* ui = Decoration();
        CreateUpdateIfNeeded(&label, NUxBinding::LabelOrName(ui->GetUILabel(), mParam->GetName()));
        CreateUpdateIfNeeded(&currentValue, mParam->GetDegrees());
        CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(ui, true));
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultAngle().GetDegrees());
        CreateUpdateIfNeeded(&minValue, mParam->GetMinAngle().GetDegrees());
        CreateUpdateIfNeeded(&maxValue, mParam->GetMaxAngle().GetDegrees());
        CreateUpdateIfNeeded(&unit, ui->GetDisplayUnit());
        CreateUpdateIfNeeded(&visible, ui->IsVisible());
    } else if (mParam->GetType() == NParam::ANGLE_PARAM) {
        CreateUpdateIfNeeded(&currentValue, mParam->GetDegrees());
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultAngle().GetDegrees());
        CreateUpdateIfNeeded(&minValue, mParam->GetMinAngle().GetDegrees());
        CreateUpdateIfNeeded(&maxValue, mParam->GetMaxAngle().GetDegrees());
    }
}
