/*
 * Answers one access question for two callers: MayWrite for an incoming write, IsDisabled for the
 * state a widget shows, the first built on the second.
 */
#include "ui/binding/widgets/NUxAccess.h"

#include "machine/users/NUserManagement.h"
#include "nutils/param/NUIParam.h"

namespace NUxAccess {

int CurrentUserLevel()
{
    return NUserManagement::GetInstance()->GetUserLevel()->GetValue();
}

bool MayWrite(NUtils::NParam* param)
{
    const NUtils::NUIParam* ui = NUtils::NUIParam::FromParam(param);
    return ui == nullptr || !IsDisabled(ui, true);
}

bool IsDisabled(const NUtils::NUIParam* ui, bool countUserLevel)
{
    if (ui == nullptr)
        return false;
    if (ui->IsDisabled())
        return true;
    if (!countUserLevel || ui->GetRequiredUserLevel() == 0)
        return false;
    // Level 1 against a required 2 is disabled, 2 against 2 is not.
    return static_cast<unsigned>(CurrentUserLevel()) < static_cast<unsigned>(ui->GetRequiredUserLevel());
}

} // namespace NUxAccess
