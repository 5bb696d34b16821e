/*
 * Resolves names to coordinate systems and reports the current selection, throwing a localised
 * exception when a lookup finds nothing.
 */
#include "machine/axis/NCoordinateSystemSelector.h"

#include "nutils/text/NWException.h"

NCoordinateSystem* NCoordinateSystemSelector::GetCoordinateSystem(const std::string& name) const
{
    auto it = mSystems.find(name);
    if (it == mSystems.end())
        throw NUtils::NWException(mLanguage.GetStringID("ERR_COORDINATE_SYSTEM_DOESNT_EXIST"));
    return it->second;
}

NCoordinateSystem* NCoordinateSystemSelector::GetSelectedCoordinateSystem() const
{
    if (!mSelected)
        throw NUtils::NWException(mLanguage.GetStringID("ERR_NO_COORDINATE_SYSTEM_SELECTED"));
    return mSelected;
}

std::string NCoordinateSystemSelector::GetSelectedCoordinateSystemName() const
{
    // The selection is held as a pointer, so its name needs a reverse search. The throw below
    // covers an empty map and a selected system since replaced under its name.
    for (const auto& [name, system] : mSystems)
        if (system == GetSelectedCoordinateSystem())
            return name;
    throw NUtils::NWException(mLanguage.GetStringID("ERR_NO_COORDINATE_SYSTEM_SELECTED"));
}
