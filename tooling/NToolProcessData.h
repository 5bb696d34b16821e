#pragma once
// The part of a tool that answers whether it can do a phase on a lens
// material, and with which settings (copies of the library's settings).

#include "tooling/NPhaseSettings.h"
#include "tooling/NProcessDataLibrary.h"

#include <memory>
#include <string>

class NToolProcessData {
public:
    NToolProcessData() = default;
    NToolProcessData(const NToolProcessData&) = default;
    NToolProcessData& operator=(const NToolProcessData&) = default;
    virtual ~NToolProcessData() = default;

    void SetProcessData(NProcessToolType* toolType) { mToolType = toolType; }
    NProcessToolType* GetProcessData() const { return mToolType; }

    bool CanDoPhase(const std::string& material, const std::string& phase) const;
    bool CanDrill(const std::string& material) const;
    bool CanFinish(const std::string& material) const;
    bool CanGroove(const std::string& material) const;
    bool CanPolish(const std::string& material) const;
    bool CanRough(const std::string& material) const;
    bool CanFrontSafetyBevel(const std::string& material) const;
    bool CanBackSafetyBevel(const std::string& material) const;
    bool CanShelf(const std::string& material) const;

    // Copies owned by the caller. A tool without a tool type raises
    // "MATERIAL_NOT_FOUND" like a tool type that lacks the material.
    std::unique_ptr<NDrillMaterialSettings> GetDrillProcessData(const std::string& material) const;
    std::unique_ptr<NFinishMaterialSettings> GetFinishProcessData(const std::string& material) const;
    std::unique_ptr<NGrooveMaterialSettings> GetGrooveProcessData(const std::string& material) const;
    std::unique_ptr<NDryPolishMaterialSettings> GetDryPolishProcessData(const std::string& material) const;
    std::unique_ptr<NWetPolishMaterialSettings> GetWetPolishProcessData(const std::string& material) const;
    std::unique_ptr<NRoughMaterialSettings> GetRoughProcessData(const std::string& material) const;
    std::unique_ptr<NFrontSafetyBevelMaterialSettings> GetFrontSafetyBevelProcessData(
        const std::string& material) const;
    std::unique_ptr<NBackSafetyBevelMaterialSettings> GetBackSafetyBevelProcessData(
        const std::string& material) const;
    std::unique_ptr<NShelfMaterialSettings> GetShelfProcessData(const std::string& material) const;
    std::unique_ptr<NAdvancedRoughMaterialSettings> GetAdvancedRoughMaterialSettings(
        const std::string& material) const;

private:
    template <class Settings>
    std::unique_ptr<Settings> Copy(const std::string& material) const;

    NProcessToolType* mToolType = nullptr;
};
