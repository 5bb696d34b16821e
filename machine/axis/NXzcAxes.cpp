/*
 * Turns a named target position into a three-value move for the base class, using offsets that an
 * operator can tune. The constructor registers the backlash compensation and two offsets with the
 * setup system and loads them; the destructor takes the same three out again. SetTargetPosition
 * reads the offsets at each call, so a changed value takes effect with the next move.
 */
#include "machine/axis/NXzcAxes.h"

#include "nutils/setup/NSetupSystem.h"

void NXzcAxesLimited_Language::DefineText()
{
    SetText("TITLE", "XZC Axes");
}

NXzcAxes::NXzcAxes(const std::string& revision, NMotionSystem* motionSystem, NTechnosoftGroup* group)
    : NWLanguage(NXzcAxesLimited_Language().GetClassID()),
      NMultiAxisMotion("XZBC AXES", NUtils::NWStringID(NXzcAxesLimited_Language().GetClassID(), "TITLE"), revision,
                       group, motionSystem, false),
      mSelector(NUtils::NWLanguage(NXzcAxesLimited_Language().GetClassID()))
{
    mSelector.AddCoordinateSystem("STD", &mAxisCoordinateSystem);
    mSelector.SelectCoordinateSystem("STD");
    // Init takes the start value, then the limits: -70 at first, held between -75 and -65.
    mLoadPositionOffsetX.Init(-70.0, -75.0, -65.0, "LoadPositionOffsetX");
    mLoadPositionOffsetC.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-360.0, NAngle::DEGREES),
                                   NAngle(360.0, NAngle::DEGREES), "LoadPositionOffsetC");
    mSafePositionXBevel.Init(5.0, 0.0, 10.0, "SafePositionXBevel");

    // Registration comes before Load, which works on what is registered under the address. The
    // setup system gets pointers into this object.
    NSetupSystem::Add(kSetupAddress, &mC->GetBacklashCompensation());
    NSetupSystem::Add(kSetupAddress, &mLoadPositionOffsetX);
    NSetupSystem::Add(kSetupAddress, &mSafePositionXBevel);
    NSetupSystem::Load(kSetupAddress);
    NSetupSystem::Save(false, kSetupAddress);
}

NXzcAxes::~NXzcAxes()
{
    // The pointers must go while the members they refer to still exist.
    NSetupSystem::Remove(kSetupAddress, &mC->GetBacklashCompensation());
    NSetupSystem::Remove(kSetupAddress, &mLoadPositionOffsetX);
    NSetupSystem::Remove(kSetupAddress, &mSafePositionXBevel);
}

void NXzcAxes::SetTargetPosition(TARGET_POSITION position, SPEED_PROFILE speed)
{
    // The C target is the offset's complement to a full turn: an offset of 90 degrees gives 270,
    // and 0 gives 360.
    const double c = 360.0 - mLoadPositionOffsetC.GetDegrees();
    const double safe = mSafePositionXBevel.GetValue();
    const double load = mLoadPositionOffsetX.GetValue();
    switch (position) {
    case TARGET_POSITION_SAFE:
        NMultiAxisMotion::SetTargetPosition(10.0, safe, c, speed);
        break;
    case TARGET_POSITION_PROBE_CLEAR:
        NMultiAxisMotion::SetTargetPosition(10.0, 25.0, c, speed);
        break;
    case TARGET_POSITION_AUX_SPINDLE:
        // Follows the safe offset: with its start value of 5 this is 10.
        NMultiAxisMotion::SetTargetPosition(45.0, safe + 5.0, c, speed);
        break;
    case TARGET_POSITION_DRILL:
        NMultiAxisMotion::SetTargetPosition(45.0, -60.0, c, speed);
        break;
    case TARGET_POSITION_LOAD:
    // A position without its own case goes to the load position.
    default:
        NMultiAxisMotion::SetTargetPosition(10.0, load, c, speed);
        break;
    }
}

void NXzcAxes::SetPvtProfile(NMultiAxisPvtProfile* profile)
{
    mMotionSystem->SetPvtProfile(profile, GetCoordinateSystem(), "XYZABCD");
}
