/*
 * Fills a yes/no entry from a bool parameter and keeps it current. Initialize creates the fields
 * and registers the value address for writes; Refresh then sends the fields that differ. A plain
 * parameter gets value and default only, as the rest comes from a decoration.
 */
#include "ui/binding/widgets/NUxBool.h"

#include "ui/binding/widgets/NUxAccess.h"

using namespace NUtils;
using NUxBinding::Make;

void NUxBool::Initialize(const std::string& base)
{
    if (mParam == nullptr)
        return;
    if (mParam->GetType() == NParam::UI_BOOL_PARAM) {
        const NUIParam* ui = Decoration();
        // Taken as it is: an empty label stays empty, where the angle widget shows the name.
        __set_label(Make<UxString>(ui->GetUILabel(), base + "UILabel"));
        __set_currentValue(Make<UxBool>(mParam->GetValue(), base + "Value"));
        WatchValue(base + "Value");
        readonly.__set_value(false);
        // Refresh counts the user level, this first state does not.
        __set_disable(Make<UxBool>(NUxAccess::IsDisabled(ui, false), base + "Disable"));
        __set_defaultValue(Make<UxBool>(mParam->GetDefaultValue(), base + "DefaultValue"));
        __set_visible(Make<UxBool>(ui->IsVisible(), base + "Visible"));
        FollowUserLevel(ui);
    } else if (mParam->GetType() == NParam::BOOL_PARAM) {
        __set_currentValue(Make<UxBool>(mParam->GetValue(), base + "Value"));
        WatchValue(base + "Value");
        __set_defaultValue(Make<UxBool>(mParam->GetDefaultValue(), base + "DefaultValue"));
    }
}

// Needs a bound parameter; Initialize is the one that accepts none.
void NUxBool::Refresh()
{
    if (mParam->GetType() == NParam::UI_BOOL_PARAM) {
        const NUIParam* ui = Decoration();
        CreateUpdateIfNeeded(&label, ui->GetUILabel());
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
        CreateUpdateIfNeeded(&disable, NUxAccess::IsDisabled(ui, true));
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultValue());
        CreateUpdateIfNeeded(&visible, ui->IsVisible());
    } else if (mParam->GetType() == NParam::BOOL_PARAM) {
        CreateUpdateIfNeeded(&currentValue, mParam->GetValue());
        CreateUpdateIfNeeded(&defaultValue, mParam->GetDefaultValue());
    }
}
