#pragma once
// The named coordinate systems of one multi-axis part and which of them is
// selected. Its errors take their text ids from the owner's language.

#include "nutils/text/NWLanguage.h"

#include <map>
#include <string>

class NCoordinateSystem;

class NCoordinateSystemSelector {
public:
    explicit NCoordinateSystemSelector(const NUtils::NWLanguage& language) : mLanguage(language) {}
    virtual ~NCoordinateSystemSelector() = default;

    // A second system of the same name replaces the first; the selection stays.
    void AddCoordinateSystem(const std::string& name, NCoordinateSystem* system) { mSystems[name] = system; }
    // ERR_COORDINATE_SYSTEM_DOESNT_EXIST.
    NCoordinateSystem* GetCoordinateSystem(const std::string& name) const;
    // The selection is unchanged on the error.
    void SelectCoordinateSystem(const std::string& name) { mSelected = GetCoordinateSystem(name); }
    // ERR_NO_COORDINATE_SYSTEM_SELECTED.
    NCoordinateSystem* GetSelectedCoordinateSystem() const;
    // The first name (in name order) of the selected system.
    std::string GetSelectedCoordinateSystemName() const;

private:
    std::map<std::string, NCoordinateSystem*> mSystems;
    NCoordinateSystem* mSelected = nullptr;
    NUtils::NWLanguage mLanguage;
};
