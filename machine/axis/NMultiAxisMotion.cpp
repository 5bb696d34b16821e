#include "machine/axis/NMultiAxisMotion.h"

#include "drive/profile/NCoordinateSystem.h"

NMultiAxisMotion::NMultiAxisMotion(const std::string& uid, const NUtils::NWStringID& name, const std::string& revision,
                                   NTechnosoftGroup* group, NMotionSystem* motionSystem, bool shownInDiagnostics)
    : NPart(uid, name, revision, shownInDiagnostics),
      mX(motionSystem->GetXAxis()),
      mZ(motionSystem->GetZAxis()),
      mC(motionSystem->GetCAxis()),
      mMotionSystem(motionSystem),
      mGroup(group),
      mMoveToCommand(motionSystem->mMoveToCommand),
      mInitProfileCommand(motionSystem->mInitProfileCommand),
      mStartProfileCommand(motionSystem->mStartProfileCommand),
      mStopProfileCommand(motionSystem->mStopProfileCommand)
{
}

NCoordinateSystem& NMultiAxisMotion::System()
{
    NCoordinateSystem* system = GetCoordinateSystem();
    if (!system)
        throw NUtils::NWException(mMotionSystem->GetTexts().GetStringID("ERR_NO_COORDINATE_SYSTEM"));
    return *system;
}

void NMultiAxisMotion::LoadSpeedProfile(SPEED_PROFILE speed)
{
    struct Pair {
        double speed;
        double acceleration;
    };
    Pair x{15.0, 200.0}, z{15.0, 200.0}, c{90.0, 720.0};
    switch (speed) {
    case SPEED_PROFILE_CRAWL:
        x = {1.0, 10.0};
        z = {5.0, 25.0};
        c = {30.0, 100.0};
        break;
    case SPEED_PROFILE_SLOW:
    case SPEED_PROFILE_SLOW_5:
    case SPEED_PROFILE_SLOW_6:
        x = {5.0, 50.0};
        z = {5.0, 25.0};
        c = {30.0, 100.0};
        break;
    case SPEED_PROFILE_HALF_MAXIMUM:
        x = {mX->GetTargetSpeed().GetMax() / 2.0, 100.0};
        z = {mZ->GetTargetSpeed().GetMax() / 2.0, 100.0};
        c = {mC->GetTargetSpeed().GetMax() / 2.0, 100.0};
        break;
    default:
        break;
    }
    mX->SetSpeedAndAcceleration(x.speed, x.acceleration);
    mZ->SetSpeedAndAcceleration(z.speed, z.acceleration);
    mC->SetSpeedAndAcceleration(c.speed, c.acceleration);
}

void NMultiAxisMotion::SetXTargetPosition(double x, SPEED_PROFILE speed)
{
    LoadSpeedProfile(speed);
    mX->GetTargetPosition() = System().ConvertX(x, 0, 0, 0, 0, 0, 0);
    mZ->GetTargetPosition() = mZ->GetActualPosition().GetValue();
    mC->GetTargetPosition() = mC->GetActualPosition().GetValue();
}

void NMultiAxisMotion::SetZTargetPosition(double z, SPEED_PROFILE speed)
{
    LoadSpeedProfile(speed);
    mX->GetTargetPosition() = mX->GetActualPosition().GetValue();
    mZ->GetTargetPosition() = System().ConvertZ(0, 0, z, 0, 0, 0, 0);
    mC->GetTargetPosition() = mC->GetActualPosition().GetValue();
}

void NMultiAxisMotion::SetCTargetPosition(double c, SPEED_PROFILE speed)
{
    LoadSpeedProfile(speed);
    mX->GetTargetPosition() = mX->GetActualPosition().GetValue();
    mZ->GetTargetPosition() = mZ->GetActualPosition().GetValue();
    mC->GetTargetPosition() = System().ConvertC(0, 0, 0, 0, c);
}

void NMultiAxisMotion::SetTargetPosition(double x, double z, double c, SPEED_PROFILE speed)
{
    LoadSpeedProfile(speed);
    mX->GetTargetPosition() = System().ConvertX(x, 0, 0, 0, 0, 0, 0);
    mZ->GetTargetPosition() = System().ConvertZ(0, 0, z, 0, c, 0, 0);
    mC->GetTargetPosition() = System().ConvertC(x, 0, 0, 0, c);
}

void NMultiAxisMotion::SetTargetPosition(double x, double z, double b, double c, SPEED_PROFILE speed,
                                         double xRotationOffset, double zRotationOffset)
{
    LoadSpeedProfile(speed);
    mX->GetTargetPosition() = System().ConvertX(x, 0, z, b, c, xRotationOffset, zRotationOffset);
    mZ->GetTargetPosition() = System().ConvertZ(x, 0, z, b, c, xRotationOffset, zRotationOffset);
    mC->GetTargetPosition() = System().ConvertC(x, 0, z, b, c);
}
