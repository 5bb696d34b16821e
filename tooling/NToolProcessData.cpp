/*
 * Answers phase questions by passing material and phase name to the tool type, and hands out typed
 * copies of the phase settings. The Can methods come down to CanDoPhase and the Get methods to the
 * Copy template, with the phase name taken from the settings class in both. Without a tool type
 * the first group returns false and the second throws, so a caller can test before fetching.
 */
#include "tooling/NToolProcessData.h"

#include "nutils/text/NWException.h"

bool NToolProcessData::CanDoPhase(const std::string& material, const std::string& phase) const
{
    // May be called before a tool type has been set; the null test comes first and the answer is
    // false.
    return mToolType && mToolType->CanDoPhase(material, phase);
}

bool NToolProcessData::CanDrill(const std::string& m) const { return CanDoPhase(m, NDrillMaterialSettings::GetPhaseName()); }
bool NToolProcessData::CanFinish(const std::string& m) const { return CanDoPhase(m, NFinishMaterialSettings::GetPhaseName()); }
bool NToolProcessData::CanGroove(const std::string& m) const { return CanDoPhase(m, NGrooveMaterialSettings::GetPhaseName()); }
bool NToolProcessData::CanRough(const std::string& m) const { return CanDoPhase(m, NRoughMaterialSettings::GetPhaseName()); }
bool NToolProcessData::CanShelf(const std::string& m) const { return CanDoPhase(m, NShelfMaterialSettings::GetPhaseName()); }

bool NToolProcessData::CanFrontSafetyBevel(const std::string& m) const
{
    return CanDoPhase(m, NFrontSafetyBevelMaterialSettings::GetPhaseName());
}

bool NToolProcessData::CanBackSafetyBevel(const std::string& m) const
{
    return CanDoPhase(m, NBackSafetyBevelMaterialSettings::GetPhaseName());
}

bool NToolProcessData::CanPolish(const std::string& m) const
{
    // Either kind is enough, so a true result does not tell which one is possible. Dry and wet
    // settings are fetched through separate getters, and the caller has to find out which applies.
    return CanDoPhase(m, NDryPolishMaterialSettings::GetPhaseName()) ||
           CanDoPhase(m, NWetPolishMaterialSettings::GetPhaseName());
}

// The one template argument supplies both the phase name to look up and the type to cast to, so a
// getter cannot ask for one phase and cast to another.
template <class Settings>
std::unique_ptr<Settings> NToolProcessData::Copy(const std::string& material) const
{
    if (!mToolType) {
        // Built just for its class id, under which the message key is raised; the material name is
        // passed along as a variable of the message.
        NProcessToolType_Language table;
        throw NUtils::NWException(NUtils::NWStringID(table.GetClassID(), "MATERIAL_NOT_FOUND"),
                                  NUtils::NWStringVar("MATERIAL_NAME", material));
    }
    NProcessPhase* phase = mToolType->GetPhaseProcessData(material, Settings::GetPhaseName());
    // The phase hands out its settings through a more general type, so the cast checks that they
    // are of the kind expected. A mismatch throws instead of giving the caller a null.
    auto* settings = dynamic_cast<Settings*>(phase->GetSettings());
    if (!settings)
        throw NUtils::NWException("Phase settings of an unexpected kind.");
    // The caller gets an object of its own, and changing it does not alter the settings held by
    // the phase.
    return std::make_unique<Settings>(*settings);
}

std::unique_ptr<NDrillMaterialSettings> NToolProcessData::GetDrillProcessData(const std::string& m) const
{
    // Like the getters after it, this does not return null: Copy either delivers an object or
    // throws.
    return Copy<NDrillMaterialSettings>(m);
}
std::unique_ptr<NFinishMaterialSettings> NToolProcessData::GetFinishProcessData(const std::string& m) const
{
    return Copy<NFinishMaterialSettings>(m);
}
std::unique_ptr<NGrooveMaterialSettings> NToolProcessData::GetGrooveProcessData(const std::string& m) const
{
    return Copy<NGrooveMaterialSettings>(m);
}
std::unique_ptr<NDryPolishMaterialSettings> NToolProcessData::GetDryPolishProcessData(const std::string& m) const
{
    return Copy<NDryPolishMaterialSettings>(m);
}
std::unique_ptr<NWetPolishMaterialSettings> NToolProcessData::GetWetPolishProcessData(const std::string& m) const
{
    return Copy<NWetPolishMaterialSettings>(m);
}
std::unique_ptr<NRoughMaterialSettings> NToolProcessData::GetRoughProcessData(const std::string& m) const
{
    return Copy<NRoughMaterialSettings>(m);
}
std::unique_ptr<NFrontSafetyBevelMaterialSettings> NToolProcessData::GetFrontSafetyBevelProcessData(
    const std::string& m) const
{
    return Copy<NFrontSafetyBevelMaterialSettings>(m);
}
std::unique_ptr<NBackSafetyBevelMaterialSettings> NToolProcessData::GetBackSafetyBevelProcessData(
    const std::string& m) const
{
    return Copy<NBackSafetyBevelMaterialSettings>(m);
}
std::unique_ptr<NShelfMaterialSettings> NToolProcessData::GetShelfProcessData(const std::string& m) const
{
    return Copy<NShelfMaterialSettings>(m);
}
std::unique_ptr<NAdvancedRoughMaterialSettings> NToolProcessData::GetAdvancedRoughMaterialSettings(
    const std::string& m) const
{
    // Advanced roughing has no Can method of its own; ask CanDoPhase with the phase name of this
    // settings class.
    return Copy<NAdvancedRoughMaterialSettings>(m);
}
