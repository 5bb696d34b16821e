#pragma once
// The multi-axis part that moves the X, Z and C axes in plain axis
// coordinates, and knows the machine's fixed positions (load, safe, and
// those of the probe, the auxiliary spindle and the drill), built from the
// offsets kept in XzcAxes.xml.

#include "drive/profile/NCoordinateSystem.h"
#include "machine/axis/NCoordinateSystemSelector.h"
#include "machine/axis/NMultiAxisMotion.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"

class NXzcAxesLimited_Language : public NUtils::NWLanguageDefinition {
public:
    NXzcAxesLimited_Language() : NWLanguageDefinition("Kv4", "NXzcAxesLimited") { LoadText(); }
    void DefineText() override;
};

// Axis coordinates are machine coordinates: every conversion is the identity.
class NAxisCoordinateSystem : public NCoordinateSystem {
public:
    ~NAxisCoordinateSystem() override = default;
};

class NXzcAxes : public NUtils::NWLanguage, public NMultiAxisMotion {
public:
    static constexpr const char* kSetupAddress = "XzcAxes.xml:/ReferencePositions/";

    NXzcAxes(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group);
    ~NXzcAxes() override;

    // The fixed position p with the speed profile s (see the table in the .cpp).
    void SetTargetPosition(TARGET_POSITION position, SPEED_PROFILE speed);
    using NMultiAxisMotion::SetTargetPosition;

    NCoordinateSystem* GetCoordinateSystem() override { return mSelector.GetSelectedCoordinateSystem(); }
    void SetPvtProfile(NMultiAxisPvtProfile* profile) override;

    NCoordinateSystemSelector& GetSelector() { return mSelector; }
    NUtils::NDoubleParam& GetLoadPositionOffsetX() { return mLoadPositionOffsetX; }
    NUtils::NAngleParam& GetLoadPositionOffsetC() { return mLoadPositionOffsetC; }
    NUtils::NUIDoubleParam& GetSafePositionXBevel() { return mSafePositionXBevel; }

private:
    NCoordinateSystemSelector mSelector;
    NAxisCoordinateSystem mAxisCoordinateSystem;
    NUtils::NDoubleParam mLoadPositionOffsetX{true};
    NUtils::NAngleParam mLoadPositionOffsetC{true};
    NUtils::NUIDoubleParam mSafePositionXBevel;
};
