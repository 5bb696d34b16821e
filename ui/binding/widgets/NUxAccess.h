#pragma once
// Who may change a parameter from the HMI, and what the widgets show as
// disabled: a parameter shown on the HMI is editable while it is enabled and
// the current user level reaches its required level (0 requires nothing).

namespace NUtils {
class NParam;
class NUIParam;
} // namespace NUtils

namespace NUxAccess {

// The current user level (0 Base, 1 Tech, 2 Admin).
int CurrentUserLevel();

// Whether a write from the HMI may change the parameter. A parameter without
// an HMI decoration (and none at all) is always writable.
bool MayWrite(NUtils::NParam* param);

// The "Disable" field of a widget: with the user level counted, its
// decoration's disabled state or a user level below the required one;
// without, the disabled state alone (what a page shows as first published).
bool IsDisabled(const NUtils::NUIParam* ui, bool countUserLevel);

} // namespace NUxAccess
